/*
 * Carries out file and directory operations on a FAT volume by path. Each operation finds its
 * entry by loading directories from the root down, works on a copy of that entry, and hands the
 * copy back to the loaded parent directory to be stored. Operations that change something first go
 * through changing(), which refuses a read-only volume, rereads the table if someone else wrote to
 * the disk, and resets the free-space hint. File data moves through transfer(), which follows the
 * cluster chain in the table. open() has to succeed before anything else is called, since it sets
 * the layout and loads the table.
 */
#include "Fat/FatVolume.h"

#include "Fat/FatShortName.h"
#include "Fat/FatTime.h"

namespace FatCore {

namespace {

constexpr UINT32 kFsInfoFreeCount = 488;
// Zeroing a file's gap goes in pieces of one buffer of at most this size.
constexpr UINT64 kLargestZeroing = 256 * 1024;
// TrimmedLabel treats this text as no label, and setLabel writes it to the boot sector when the
// label is removed.
constexpr UINT8 kNoName[kLabelLength + 1] = "NO NAME    ";

RawEntry DotEntry(const char *name, UINT32 cluster, const RawEntry &times) {
  // Starting from a copy gives the dot entry the same dates as the new directory; name,
  // attributes, cluster and size are then replaced.
  RawEntry entry = times;
  for (UINTN i = 0; i < kShortNameSize; ++i) {
    entry[i] = ' ';
  }
  for (UINTN i = 0; name[i] != 0; ++i) {
    entry[i] = UINT8(name[i]);
  }
  entry[kAttributes] = kAttrDirectory;
  SetFirstCluster(entry, cluster);
  Put32(entry, kFileSize, 0);
  return entry;
}

void Stamp(RawEntry &entry, UINTN dateField, UINTN timeField, const EFI_TIME &time) {
  static constexpr EFI_TIME kEpoch{1980, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  UINT32 date = 0;
  UINT32 clock = 0;
  UINT32 tenths = 0;
  // ToFatTime needs a valid stamp, so an invalid one is replaced by the start of 1980 instead of
  // being refused.
  ToFatTime(ValidTime(time) ? time : kEpoch, date, clock, tenths);
  Put16(entry, dateField, date);
  // A timeField of 0 means that the entry has only a date for this stamp, as with the last access.
  if (timeField != 0) {
    Put16(entry, timeField, clock);
  }
  if (dateField == kCreateDate) {
    entry[kCreateTenth] = UINT8(tenths);
  }
}

UINTN TrimmedLabel(const UINT8 *bytes, CHAR16 (&label)[kLabelLength]) {
  bool noName = true;
  for (UINTN i = 0; i < kLabelLength; ++i) {
    noName = noName && bytes[i] == kNoName[i];
  }
  UINTN length = noName ? 0 : kLabelLength;
  // Only trailing blanks go, so blanks inside a label stay. The result has no terminator; the
  // returned length bounds it, and an all-blank label has length 0.
  while (length > 0 && bytes[length - 1] == ' ') {
    --length;
  }
  for (UINTN i = 0; i < length; ++i) {
    label[i] = bytes[i];
  }
  return length;
}

bool SameName(FatName a, FatName b) {
  if (a.length != b.length) {
    return false;
  }
  for (UINTN i = 0; i < a.length; ++i) {
    // Characters are compared as they are, without folding case.
    if (a.chars[i] != b.chars[i]) {
      return false;
    }
  }
  return true;
}

UINT64 OutsideWrites(const FatPlatform &platform) {
  // Without the callback the count stays 0, so current() sees no outside change and keeps the
  // table it has.
  return platform.outsideWrites != nullptr ? platform.outsideWrites() : 0;
}

bool SamePath(FatPath a, FatPath b) {
  if (a.count != b.count) {
    return false;
  }
  for (UINTN i = 0; i < a.count; ++i) {
    if (!SameName(a.names[i], b.names[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Returns nullptr on success and otherwise the reason, as text, why the volume cannot be used.
const char *FatVolume::open(UINT64 blocks) {
  UINT8 boot[kBootSectorSize];
  if (EFI_ERROR(disk_.read(0, boot, sizeof boot))) {
    return "the boot sector cannot be read";
  }
  if (const char *reason = ParseLayout(boot, blocks * disk_.blockSize(), layout_); reason != nullptr) {
    return reason;
  }
  // Taken before the table is read: a write that arrives during the read makes the count differ,
  // and current() then reads the table again.
  outsideWritesSeen_ = OutsideWrites(platform());
  if (EFI_ERROR(table_.load(disk_, layout_))) {
    return "the allocation table cannot be read";
  }
  UINT32 fsInfoSector = boot[48] | (UINT32(boot[49]) << 8);
  bool fsInfo = layout_.type == FatType::Fat32 && fsInfoSector != 0 && fsInfoSector != 0xFFFF &&
                fsInfoSector < layout_.reservedSectors;
  // An offset of 0 stands for no hint. It cannot be mistaken for a real one, because sector 0 is
  // excluded above.
  hintOffset_ = fsInfo ? UINT64(fsInfoSector) * layout_.bytesPerSector + kFsInfoFreeCount : 0;
  return nullptr;
}

void FatVolume::stamp(RawEntry &entry, UINTN dateField, UINTN timeField) const {
  Stamp(entry, dateField, timeField, platform().now());
}

EFI_STATUS FatVolume::changing() {
  if (readOnly()) {
    return EFI_WRITE_PROTECTED;
  }
  // This comes before the test of hintCleared_, because current() resets that flag when another
  // writer has been at work.
  if (EFI_STATUS status = current(); EFI_ERROR(status)) {
    return status;
  }
  if (hintCleared_ || hintOffset_ == 0) {
    return EFI_SUCCESS;
  }
  // Free count and next free: written only when someone else left a value there.
  const UINT8 unknown[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  UINT8 hint[sizeof unknown];
  if (EFI_STATUS status = disk_.read(hintOffset_, hint, sizeof hint); EFI_ERROR(status)) {
    return status;
  }
  // The free count is not kept up to date here, so all bits set, meaning unknown, replaces any
  // other value. One differing byte is enough to rewrite all eight.
  for (UINTN i = 0; i < sizeof hint; ++i) {
    if (hint[i] != unknown[i]) {
      if (EFI_STATUS status = disk_.write(hintOffset_, unknown, sizeof unknown); EFI_ERROR(status)) {
        return status;
      }
      break;
    }
  }
  // Set only once the hint is known to be cleared; after a failed read or write the next change
  // tries again.
  hintCleared_ = true;
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::locateForChange(FatPath path, FatDirectory &parent, UINT32 &parentCluster, DirEntry &entry) {
  // The table and hint are dealt with before the search, so the entry is looked up against a
  // current table.
  if (EFI_STATUS status = changing(); EFI_ERROR(status)) {
    return status;
  }
  return locate(path, parent, parentCluster, entry);
}

EFI_STATUS FatVolume::current() {
  UINT64 writes = OutsideWrites(platform());
  if (writes == outsideWritesSeen_) {
    return EFI_SUCCESS;
  }
  hintCleared_ = false;  // the other writer may have left a count there
  // Stale until a whole table is read: a failed read leaves nothing to act on.
  if (EFI_STATUS status = table_.reload(); EFI_ERROR(status)) {
    return status;
  }
  // Stores the count sampled before the reload, so a write that arrived during it is noticed at
  // the next call.
  outsideWritesSeen_ = writes;
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::loadRoot(FatDirectory &root) {
  if (EFI_STATUS status = current(); EFI_ERROR(status)) {
    return status;
  }
  // Cluster 0 stands for the root on each FAT type, FAT32 included, and openDirectory reports the
  // root the same way.
  return root.load(disk_, layout_, table_, 0);
}

EFI_STATUS FatVolume::openDirectory(FatPath path, FatDirectory &directory, UINT32 &cluster) {
  cluster = 0;
  if (EFI_STATUS status = loadRoot(directory); EFI_ERROR(status)) {
    return status;
  }
  // A directory entry that leads back to a directory of its own path makes the tree a cycle.
  FatChain above;
  // The list starts with the root's real cluster on FAT32, so an entry that leads back to the root
  // is found to be a cycle too.
  if (!above.append(platform(), layout_.type == FatType::Fat32 ? layout_.rootCluster : 0)) {
    return EFI_OUT_OF_RESOURCES;
  }
  DirEntry entry;
  for (UINTN i = 0; i < path.count; ++i) {
    // A file in the middle of a path gives the same answer as a missing name.
    if (!directory.find(path.names[i], entry) || !IsDirectory(entry.raw)) {
      return EFI_NOT_FOUND;
    }
    cluster = FirstCluster(entry.raw);
    if (cluster == 0) {
      return EFI_VOLUME_CORRUPTED;  // a directory always has a cluster of its own
    }
    for (UINT32 visited : above) {
      if (visited == cluster) {
        return EFI_VOLUME_CORRUPTED;
      }
    }
    if (!above.append(platform(), cluster)) {
      return EFI_OUT_OF_RESOURCES;
    }
    // The same object is loaded again with the child, so at the end it holds the last directory of
    // the path and cluster is that directory's own.
    if (EFI_STATUS status = directory.load(disk_, layout_, table_, cluster); EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::locate(FatPath path, FatDirectory &parent, UINT32 &parentCluster, DirEntry &entry) {
  if (path.count == 0) {
    return EFI_ACCESS_DENIED;  // the root has no entry
  }
  if (EFI_STATUS status = openDirectory(path.parent(), parent, parentCluster); EFI_ERROR(status)) {
    return status;
  }
  // The entry was found in parent, so callers must pass later changes to that same object.
  return parent.find(path.names[path.count - 1], entry) ? EFI_SUCCESS : EFI_NOT_FOUND;
}

FatInfo FatVolume::InfoOf(const RawEntry &raw) {
  FatInfo info{};
  info.directory = IsDirectory(raw);
  info.size = info.directory ? 0 : Get32(raw, kFileSize);
  info.attributes = raw[kAttributes] & kKeptAttributes;
  info.create = FromFatTime(Get16(raw, kCreateDate), Get16(raw, kCreateTime), raw[kCreateTenth]);
  // The entry records no time of day for the access, so it reads as midnight.
  info.access = FromFatTime(Get16(raw, kAccessDate), 0, 0);
  info.modify = FromFatTime(Get16(raw, kWriteDate), Get16(raw, kWriteTime), 0);
  return info;
}

EFI_STATUS FatVolume::stat(FatPath path, DirEntry &entry, FatInfo &info) {
  if (path.count == 0) {
    // The root has no entry of its own, so its information is made up here: a directory with an
    // empty entry, dated at the start of 1980.
    entry = DirEntry{};
    info = FatInfo{};
    info.directory = true;
    info.create = info.access = info.modify = FromFatTime(0, 0, 0);
    return EFI_SUCCESS;
  }
  FatDirectory parent;
  UINT32 parentCluster = 0;
  if (EFI_STATUS status = locate(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  info = InfoOf(entry.raw);
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::list(FatPath directory, FatArray<DirEntry> &entries) {
  FatDirectory loaded;
  UINT32 cluster = 0;
  if (EFI_STATUS status = openDirectory(directory, loaded, cluster); EFI_ERROR(status)) {
    return status;
  }
  // Cleared only after the directory has opened, so until then the caller's array keeps what it
  // held.
  entries.clear();
  DirEntry entry;
  for (UINTN at = 0; loaded.next(at, entry);) {
    if (!entries.append(platform(), entry)) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  return EFI_SUCCESS;
}

// Exactly one of read and write is given, and it decides the direction. The file's size is not
// looked at: read() cuts the request to it beforehand, and the writing callers grow the chain
// first. A size of 0 does nothing.
EFI_STATUS FatVolume::transfer(const DirEntry &entry, UINT64 offset, UINT8 *read, const UINT8 *write, UINTN size) {
  const UINT64 clusterBytes = layout_.clusterBytes();
  for (UINTN done = 0; done < size;) {
    UINT64 at = offset + done;
    UINT32 cluster = 0;
    // A chain shorter than the size says is an error here.
    if (EFI_STATUS status = table_.seek(FirstCluster(entry.raw), UINTN(at / clusterBytes), cluster);
        EFI_ERROR(status)) {
      return status;
    }
    // Clusters that follow each other on the disk go in one transfer: a block I/O call costs firmware far
    // more than its bytes do. A bad link only ends the run; the next seek reports it.
    const UINT64 wanted = size - done;
    // With 4096-byte clusters, offset 5000 and size 10000, the first cluster gives 3192 bytes. Two
    // adjacent clusters raise the run to 7288 and then 11384, so all 10000 bytes go in one
    // transfer.
    UINT64 run = clusterBytes - at % clusterBytes;
    for (UINT32 last = cluster, following = 0;
         run < wanted && !EFI_ERROR(table_.next(last, following)) && following == last + 1; ++last) {
      run += clusterBytes;
    }
    UINTN chunk = UINTN(wanted < run ? wanted : run);
    UINT64 where = layout_.clusterOffset(cluster) + at % clusterBytes;
    EFI_STATUS status =
        read != nullptr ? disk_.read(where, read + done, chunk) : disk_.write(where, write + done, chunk);
    if (EFI_ERROR(status)) {
      return status;
    }
    done += chunk;
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::read(FatPath path, UINT64 offset, VOID *buffer, UINTN &size) {
  FatDirectory parent;
  UINT32 parentCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locate(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  UINT64 fileSize = Get32(entry.raw, kFileSize);
  // The first test keeps the subtraction from wrapping below zero. At offset 90 of a 100-byte
  // file, a request for 50 becomes 10; at or past the end it becomes 0 and still succeeds.
  size = offset >= fileSize ? 0 : fileSize - offset < size ? UINTN(fileSize - offset) : size;
  return transfer(entry, offset, static_cast<UINT8 *>(buffer), nullptr, size);
}

// Extends the chain and zeroes the gap, but changes the entry only in the caller's copy; the new
// size reaches the directory when the caller calls update(). The caller promises to write the
// bytes from dataFrom on itself.
EFI_STATUS FatVolume::grow(DirEntry &entry, UINT64 size, UINT64 dataFrom) {
  UINT64 oldSize = Get32(entry.raw, kFileSize);
  if (size > 0xFFFFFFFFull) {
    return EFI_VOLUME_FULL;  // FAT holds files below 4 GiB
  }
  UINTN count = 0;
  UINT32 last = 0;
  if (EFI_STATUS status = table_.tail(FirstCluster(entry.raw), count, last); EFI_ERROR(status)) {
    return status;
  }
  const UINT64 clusterBytes = layout_.clusterBytes();
  if (count * clusterBytes < oldSize) {
    return EFI_VOLUME_CORRUPTED;  // clusters added there would show what they held as the file's bytes
  }
  // Rounded up to whole clusters: 5000 bytes in 4096-byte clusters need two. Clusters the chain
  // already has beyond its size are used before new ones are allocated.
  UINT64 needed = (size + clusterBytes - 1) / clusterBytes;
  if (needed > count) {
    FatChain added;
    if (EFI_STATUS status = table_.allocateAfter(UINT32(needed - count), last, added); EFI_ERROR(status)) {
      return status;
    }
    // A file without clusters had nothing to link the new ones to, so the entry must name their
    // start before transfer() can reach them below.
    if (count == 0) {
      SetFirstCluster(entry.raw, added[0]);
    }
  }
  // What lies between the old end and the caller's data still holds whatever the clusters held before.
  UINT64 zeroTo = dataFrom < size ? dataFrom : size;
  // A write of 50 bytes at offset 300 to a 100-byte file zeroes bytes 100 to 299. A write that
  // begins inside the old size has no gap.
  if (zeroTo > oldSize) {
    FatBuffer zeros;
    UINT64 gap = zeroTo - oldSize;
    if (!zeros.resize(platform(), gap < kLargestZeroing ? UINTN(gap) : kLargestZeroing)) {
      return EFI_OUT_OF_RESOURCES;
    }
    for (UINT64 at = oldSize; at < zeroTo;) {
      // The last piece may be shorter than the buffer, which is reused for each piece.
      UINTN piece = zeroTo - at < zeros.size() ? UINTN(zeroTo - at) : zeros.size();
      if (EFI_STATUS status = transfer(entry, at, nullptr, zeros.bytes(), piece); EFI_ERROR(status)) {
        return status;
      }
      at += piece;
    }
  }
  // The larger size is kept, so this function does not shrink a file.
  Put32(entry.raw, kFileSize, UINT32(size > oldSize ? size : oldSize));
  return EFI_SUCCESS;
}

void FatVolume::undoGrowth(const DirEntry &grown, const DirEntry &original) {
  UINTN kept = 0;
  // Best effort: only a failing device leaves lost clusters here, never a chain longer than its file.
  if (!EFI_ERROR(table_.length(FirstCluster(original.raw), kept))) {
    (void)table_.truncate(FirstCluster(grown.raw), kept);
  }
}

EFI_STATUS FatVolume::write(FatPath path, UINT64 offset, const VOID *buffer, UINTN size) {
  FatDirectory parent;
  UINT32 parentCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locateForChange(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  // Copied before grow(), which may change both the first cluster and the size in entry.
  DirEntry original = entry;
  UINT64 oldSize = Get32(entry.raw, kFileSize);
  // Writing inside the file keeps its size; only a write that passes the end raises it.
  EFI_STATUS status = grow(entry, offset + size > oldSize ? offset + size : oldSize, offset);
  if (!EFI_ERROR(status)) {
    status = transfer(entry, offset, nullptr, static_cast<const UINT8 *>(buffer), size);
  }
  if (EFI_ERROR(status)) {
    undoGrowth(entry, original);
    return status;
  }
  stamp(entry.raw, kWriteDate, kWriteTime);
  stamp(entry.raw, kAccessDate, 0);
  // The entry is stored after the data, so a larger size is recorded only once the bytes behind it
  // were written.
  return parent.update(entry);
}

EFI_STATUS FatVolume::resize(FatPath path, UINT64 size) {
  FatDirectory parent;
  UINT32 parentCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locateForChange(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  if (size >= Get32(entry.raw, kFileSize)) {
    DirEntry original = entry;
    // Passing the size as dataFrom as well makes the whole added part read as zeros, since no data
    // follows from the caller.
    if (EFI_STATUS status = grow(entry, size, size); EFI_ERROR(status)) {
      undoGrowth(entry, original);
      return status;
    }
  } else {
    FatChain clusters;
    // The whole chain is checked and collected before anything is freed, so a damaged one stops
    // the call with nothing changed.
    if (EFI_STATUS status = table_.chain(FirstCluster(entry.raw), clusters); EFI_ERROR(status)) {
      return status;
    }
    // A partly used last cluster is kept: with 4096-byte clusters, size 5000 keeps two, size 4096
    // one and size 0 none.
    UINTN keep = UINTN((size + layout_.clusterBytes() - 1) / layout_.clusterBytes());
    if (EFI_STATUS status = table_.release(clusters, keep); EFI_ERROR(status)) {
      return status;
    }
    // With no cluster left, the entry must stop naming one that is now free.
    if (keep == 0) {
      SetFirstCluster(entry.raw, 0);
    }
    Put32(entry.raw, kFileSize, UINT32(size));
  }
  stamp(entry.raw, kWriteDate, kWriteTime);
  return parent.update(entry);
}

EFI_STATUS FatVolume::create(FatPath directory, FatName name, bool isDirectory, UINT64 attributes) {
  if (EFI_STATUS status = changing(); EFI_ERROR(status)) {
    return status;
  }
  FatDirectory parent;
  UINT32 parentCluster = 0;
  if (EFI_STATUS status = openDirectory(directory, parent, parentCluster); EFI_ERROR(status)) {
    return status;
  }
  RawEntry entry{};
  // The directory bit comes only from isDirectory; attributes outside kKeptAttributes are dropped.
  entry[kAttributes] = UINT8((attributes & kKeptAttributes) | (isDirectory ? kAttrDirectory : 0));
  // The stamps have to be set before the dot entries are made, because DotEntry copies them from
  // this entry.
  stamp(entry, kCreateDate, kCreateTime);
  stamp(entry, kWriteDate, kWriteTime);
  stamp(entry, kAccessDate, 0);
  FatChain cluster;
  // A new file gets no cluster and size 0; grow() allocates its first cluster when data arrives.
  if (isDirectory) {
    if (EFI_STATUS status = table_.allocateZeroed(1, 0, cluster); EFI_ERROR(status)) {
      return status;
    }
    SetFirstCluster(entry, cluster[0]);
    FatDirectory created;
    EFI_STATUS status = created.load(disk_, layout_, table_, cluster[0]);
    if (!EFI_ERROR(status)) {
      status = created.addRaw(DotEntry(".", cluster[0], entry));
    }
    if (!EFI_ERROR(status)) {
      // For a parent that is the root, parentCluster is 0, which is how ".." names the root on
      // FAT.
      status = created.addRaw(DotEntry("..", parentCluster, entry));
    }
    if (EFI_ERROR(status)) {
      (void)table_.release(cluster, 0);  // best effort: the failure that matters is already in hand
      return status;
    }
  }
  DirEntry added;
  // The name goes into the parent last, when a new directory already has its own two entries, so a
  // name does not lead to an unfinished directory.
  EFI_STATUS status = parent.add(name, entry, added);
  if (EFI_ERROR(status) && !cluster.empty()) {
    (void)table_.release(cluster, 0);  // the parent had no room: the new directory's cluster is free again
  }
  return status;
}

EFI_STATUS FatVolume::remove(FatPath path) {
  FatDirectory parent;
  UINT32 parentCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locateForChange(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  if (IsDirectory(entry.raw)) {
    FatDirectory children;
    UINT32 cluster = 0;
    // A directory is removed only when empty; otherwise the answer is EFI_ACCESS_DENIED.
    if (EFI_STATUS status = openDirectory(path, children, cluster); EFI_ERROR(status) || !children.empty()) {
      return EFI_ERROR(status) ? status : EFI_ACCESS_DENIED;
    }
  }
  FatChain clusters;
  // The chain is collected while the entry still exists. A damaged chain therefore ends the call
  // before the name is gone, and the list needed for the release is ready.
  if (EFI_STATUS status = table_.chain(FirstCluster(entry.raw), clusters); EFI_ERROR(status)) {
    return status;
  }
  // The entry goes first: a failure after it leaves lost clusters, never a name on freed ones.
  if (EFI_STATUS status = parent.remove(entry); EFI_ERROR(status)) {
    return status;
  }
  return table_.release(clusters, 0);
}

EFI_STATUS FatVolume::rename(FatPath from, FatPath toDirectory, FatName name) {
  FatDirectory source;
  UINT32 sourceCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locateForChange(from, source, sourceCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  bool sameDirectory = SamePath(from.parent(), toDirectory);
  FatDirectory target;
  // Holds for the same directory; otherwise openDirectory replaces it with the target's cluster.
  UINT32 targetCluster = sourceCluster;
  if (!sameDirectory) {
    if (EFI_STATUS status = openDirectory(toDirectory, target, targetCluster); EFI_ERROR(status)) {
      return status;
    }
  }
  // Within one directory a single loaded object serves both sides, so the add works on the state
  // that the removal left.
  FatDirectory &destination = sameDirectory ? source : target;
  // In one directory the old entries go first, so that a change of case can reuse the short name.
  if (sameDirectory) {
    if (EFI_STATUS status = source.remove(entry); EFI_ERROR(status)) {
      return status;
    }
  }
  DirEntry added;
  if (EFI_STATUS status = destination.add(name, entry.raw, added); EFI_ERROR(status)) {
    DirEntry restored;
    // The old name is already gone in this case, so it is put back. If that fails too, the file
    // has no name left, and the caller is told of corruption instead of the first error.
    return sameDirectory && EFI_ERROR(source.add(entry.asName(), entry.raw, restored)) ? EFI_VOLUME_CORRUPTED : status;
  }
  // Between directories the new entry is in place before the old one goes, so a failure here
  // leaves two names and not none.
  if (!sameDirectory) {
    if (EFI_STATUS status = source.remove(entry); EFI_ERROR(status)) {
      return status;
    }
  }
  // A file has no ".." entry, and within one directory the parent stays the same.
  if (!IsDirectory(entry.raw) || sameDirectory) {
    return EFI_SUCCESS;
  }
  // A moved directory's ".." names its new parent.
  FatDirectory moved;
  if (EFI_STATUS status = moved.load(disk_, layout_, table_, FirstCluster(entry.raw)); EFI_ERROR(status)) {
    return status;
  }
  return moved.setParent(targetCluster);
}

EFI_STATUS FatVolume::setAttributes(FatPath path, UINT64 attributes) {
  FatDirectory parent;
  UINT32 parentCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locateForChange(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  // The directory bit is carried over from the entry, so a caller can neither turn a file into a
  // directory nor the reverse.
  entry.raw[kAttributes] = UINT8((attributes & kKeptAttributes) | (entry.raw[kAttributes] & kAttrDirectory));
  return parent.update(entry);
}

EFI_STATUS FatVolume::setTimes(FatPath path, const EFI_TIME *create, const EFI_TIME *access, const EFI_TIME *modify) {
  FatDirectory parent;
  UINT32 parentCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locateForChange(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  // A null pointer leaves that time as it is; an invalid one is stored as the start of 1980 by
  // Stamp.
  if (create != nullptr) {
    Stamp(entry.raw, kCreateDate, kCreateTime, *create);
  }
  if (access != nullptr) {
    Stamp(entry.raw, kAccessDate, 0, *access);
  }
  if (modify != nullptr) {
    Stamp(entry.raw, kWriteDate, kWriteTime, *modify);
  }
  return parent.update(entry);
}

EFI_STATUS FatVolume::label(CHAR16 (&label)[kLabelLength], UINTN &length) {
  FatDirectory root;
  if (EFI_STATUS status = loadRoot(root); EFI_ERROR(status)) {
    return status;
  }
  DirEntry entry;
  // The label entry in the root wins; the copy in the boot sector is used only if the root has
  // none.
  if (root.labelEntry(entry)) {
    length = TrimmedLabel(entry.raw.bytes, label);
    return EFI_SUCCESS;
  }
  UINT8 bytes[kLabelLength];
  if (EFI_STATUS status = disk_.read(layout_.labelOffset, bytes, sizeof bytes); EFI_ERROR(status)) {
    return status;
  }
  length = TrimmedLabel(bytes, label);
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::setLabel(FatName label) {
  if (EFI_STATUS status = changing(); EFI_ERROR(status)) {
    return status;
  }
  UINT8 bytes[kLabelLength];
  for (UINTN i = 0; i < kLabelLength; ++i) {
    // "Data" becomes DATA followed by seven blanks. Characters past the eleventh are cut off, and
    // those outside ASCII become '_'.
    CHAR16 c = label.length == 0 ? CHAR16(kNoName[i]) : i < label.length ? label.chars[i] : u' ';
    c = c >= u'a' && c <= u'z' ? CHAR16(c - 0x20) : c;
    bytes[i] = c < 0x80 ? UINT8(c) : UINT8('_');
  }
  // The root is read before anything changes, so that the two copies of the label are changed together.
  FatDirectory root;
  if (EFI_STATUS status = loadRoot(root); EFI_ERROR(status)) {
    return status;
  }
  if (EFI_STATUS status = disk_.write(layout_.labelOffset, bytes, sizeof bytes); EFI_ERROR(status)) {
    return status;
  }
  DirEntry entry;
  bool present = root.labelEntry(entry);
  // An empty label leaves no entry in the root, while the boot sector already holds the text for
  // no label.
  if (label.length == 0) {
    return present ? root.remove(entry) : EFI_SUCCESS;
  }
  // Starts from zeros, so the label entry has no first cluster and no size.
  RawEntry raw{};
  for (UINTN i = 0; i < kLabelLength; ++i) {
    raw[i] = bytes[i];
  }
  raw[kAttributes] = kAttrVolumeId;
  stamp(raw, kWriteDate, kWriteTime);
  if (present) {
    // Only the raw bytes are replaced; the rest of entry stays as labelEntry() filled it, for
    // update() to use.
    entry.raw = raw;
    return root.update(entry);
  }
  return root.addRaw(raw);
}

}  // namespace FatCore
