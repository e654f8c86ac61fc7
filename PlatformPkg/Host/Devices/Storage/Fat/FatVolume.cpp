#include "Devices/Storage/Fat/FatVolume.h"

#include <algorithm>
#include <cstring>

#include "Devices/Storage/Fat/FatTime.h"
#include "Protocol/SimpleFileSystem.h"

namespace hostfw::storage::fat {

namespace {

constexpr uint8_t kKeptAttributes = 0x27;  // read-only, hidden, system, archive
constexpr uint32_t kFsInfoFreeCount = 488;

RawEntry DotEntry(const char *name, uint32_t cluster, const RawEntry &times) {
  RawEntry entry = times;
  std::memset(entry.data(), ' ', 11);
  std::memcpy(entry.data(), name, std::strlen(name));
  entry[11] = kAttrDirectory;
  SetFirstCluster(entry, cluster);
  Put32(entry, kFileSize, 0);
  return entry;
}

void Stamp(RawEntry &entry, size_t dateField, size_t timeField, const EFI_TIME &time) {
  uint32_t date = 0;
  uint32_t clock = 0;
  uint32_t tenths = 0;
  ToFatTime(time, date, clock, tenths);
  Put16(entry, dateField, date);
  if (timeField != 0) {
    Put16(entry, timeField, clock);
  }
  if (dateField == kCreateDate) {
    entry[kCreateTenth] = uint8_t(tenths);
  }
}

std::u16string TrimmedLabel(const uint8_t *bytes) {
  std::u16string label(bytes, bytes + 11);
  label.erase(label.find_last_not_of(u' ') + 1);
  return label == u"NO NAME" ? u"" : label;
}

}  // namespace

std::unique_ptr<FatVolume> FatVolume::Open(EFI_BLOCK_IO_PROTOCOL &device, EFI_LBA firstBlock, uint64_t blocks,
                                           std::string &error) {
  SectorIo io(device, firstBlock);
  auto layout = ReadLayout(io, blocks * device.Media->BlockSize, error);
  if (!layout) {
    return nullptr;
  }
  std::unique_ptr<FatVolume> volume(new FatVolume(io, *layout));
  if (EFI_ERROR(volume->table_.load())) {
    error = "the allocation table cannot be read";
    return nullptr;
  }
  return volume;
}

EFI_STATUS FatVolume::changing() {
  if (readOnly()) {
    return EFI_WRITE_PROTECTED;
  }
  if (hintCleared_ || layout_.type != FatType::Fat32) {
    return EFI_SUCCESS;
  }
  uint8_t boot[512];
  if (EFI_STATUS status = io_.read(0, boot, sizeof boot); EFI_ERROR(status)) {
    return status;
  }
  uint32_t fsInfoSector = boot[48] | (uint32_t(boot[49]) << 8);
  if (fsInfoSector != 0 && fsInfoSector != 0xFFFF && fsInfoSector < layout_.reservedSectors) {
    const uint8_t unknown[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // free count and next free
    uint64_t at = uint64_t(fsInfoSector) * layout_.bytesPerSector + kFsInfoFreeCount;
    if (EFI_STATUS status = io_.write(at, unknown, sizeof unknown); EFI_ERROR(status)) {
      return status;
    }
  }
  hintCleared_ = true;
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::locateForChange(const NodePath &path, FatDirectory &parent, uint32_t &parentCluster,
                                      DirEntry &entry) {
  if (EFI_STATUS status = changing(); EFI_ERROR(status)) {
    return status;
  }
  return locate(path, parent, parentCluster, entry);
}

EFI_STATUS FatVolume::openDirectory(const NodePath &path, FatDirectory &directory, uint32_t &cluster) {
  cluster = 0;
  if (EFI_STATUS status = FatDirectory::Load(io_, layout_, table_, 0, directory); EFI_ERROR(status)) {
    return status;
  }
  // A directory entry that leads back to a directory of its own path makes the tree a cycle.
  std::vector<uint32_t> above{layout_.type == FatType::Fat32 ? layout_.rootCluster : 0};
  for (const std::u16string &name : path) {
    auto entry = directory.find(name);
    if (!entry || (entry->raw[11] & kAttrDirectory) == 0) {
      return EFI_NOT_FOUND;
    }
    cluster = FirstCluster(entry->raw);
    if (cluster == 0 || std::find(above.begin(), above.end(), cluster) != above.end()) {
      return EFI_VOLUME_CORRUPTED;  // a directory always has a cluster of its own
    }
    above.push_back(cluster);
    if (EFI_STATUS status = FatDirectory::Load(io_, layout_, table_, cluster, directory); EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::locate(const NodePath &path, FatDirectory &parent, uint32_t &parentCluster, DirEntry &entry) {
  if (path.empty()) {
    return EFI_ACCESS_DENIED;  // the root has no entry
  }
  NodePath parentPath(path.begin(), path.end() - 1);
  if (EFI_STATUS status = openDirectory(parentPath, parent, parentCluster); EFI_ERROR(status)) {
    return status;
  }
  auto found = parent.find(path.back());
  if (!found) {
    return EFI_NOT_FOUND;
  }
  entry = *found;
  return EFI_SUCCESS;
}

NodeInfo FatVolume::infoOf(const DirEntry &entry) const {
  const RawEntry &raw = entry.raw;
  NodeInfo info;
  info.name = entry.name;
  info.directory = (raw[11] & kAttrDirectory) != 0;
  info.size = info.directory ? 0 : Get32(raw, kFileSize);
  info.attributes = raw[11] & kKeptAttributes;
  info.create = FromFatTime(Get16(raw, kCreateDate), Get16(raw, kCreateTime), raw[kCreateTenth]);
  info.access = FromFatTime(Get16(raw, kAccessDate), 0, 0);
  info.modify = FromFatTime(Get16(raw, kWriteDate), Get16(raw, kWriteTime), 0);
  return info;
}

EFI_STATUS FatVolume::stat(const NodePath &path, NodeInfo &info) {
  if (path.empty()) {
    info = NodeInfo{};
    info.directory = true;
    info.create = info.access = info.modify = FromFatTime(0, 0, 0);
    return EFI_SUCCESS;
  }
  FatDirectory parent;
  uint32_t parentCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locate(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  info = infoOf(entry);
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::list(const NodePath &directory, std::vector<NodeInfo> &entries) {
  FatDirectory loaded;
  uint32_t cluster = 0;
  if (EFI_STATUS status = openDirectory(directory, loaded, cluster); EFI_ERROR(status)) {
    return status;
  }
  entries.clear();
  for (const DirEntry &entry : loaded.entries()) {
    entries.push_back(infoOf(entry));
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::transfer(const DirEntry &entry, uint64_t offset, uint8_t *read, const uint8_t *write,
                               size_t size) {
  std::vector<uint32_t> clusters;
  if (EFI_STATUS status = table_.chain(FirstCluster(entry.raw), clusters); EFI_ERROR(status)) {
    return status;
  }
  const uint64_t clusterBytes = layout_.clusterBytes();
  for (size_t done = 0; done < size;) {
    uint64_t at = offset + done;
    size_t index = size_t(at / clusterBytes);
    if (index >= clusters.size()) {
      return EFI_VOLUME_CORRUPTED;  // the chain is shorter than the size says
    }
    size_t chunk = size_t(std::min<uint64_t>(size - done, clusterBytes - at % clusterBytes));
    uint64_t where = layout_.clusterOffset(clusters[index]) + at % clusterBytes;
    EFI_STATUS status = read != nullptr ? io_.read(where, read + done, chunk) : io_.write(where, write + done, chunk);
    if (EFI_ERROR(status)) {
      return status;
    }
    done += chunk;
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::read(const NodePath &path, uint64_t offset, void *buffer, size_t &size) {
  FatDirectory parent;
  uint32_t parentCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locate(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  uint64_t fileSize = Get32(entry.raw, kFileSize);
  size = offset >= fileSize ? 0 : size_t(std::min<uint64_t>(size, fileSize - offset));
  return transfer(entry, offset, static_cast<uint8_t *>(buffer), nullptr, size);
}

EFI_STATUS FatVolume::grow(DirEntry &entry, uint64_t size) {
  uint64_t oldSize = Get32(entry.raw, kFileSize);
  if (size > 0xFFFFFFFFull) {
    return EFI_VOLUME_FULL;  // FAT holds files below 4 GiB
  }
  std::vector<uint32_t> clusters;
  if (EFI_STATUS status = table_.chain(FirstCluster(entry.raw), clusters); EFI_ERROR(status)) {
    return status;
  }
  const uint64_t clusterBytes = layout_.clusterBytes();
  uint64_t needed = (size + clusterBytes - 1) / clusterBytes;
  if (needed > clusters.size()) {
    std::vector<uint32_t> added;
    uint32_t last = clusters.empty() ? 0 : clusters.back();
    if (EFI_STATUS status = table_.allocate(uint32_t(needed - clusters.size()), last, added); EFI_ERROR(status)) {
      return status;
    }
    if (clusters.empty()) {
      SetFirstCluster(entry.raw, added.front());
    }
    for (uint32_t cluster : added) {
      if (EFI_STATUS status = io_.zero(layout_.clusterOffset(cluster), clusterBytes); EFI_ERROR(status)) {
        return status;
      }
    }
  }
  // The old last cluster may hold stale bytes past the old end.
  uint64_t tailEnd = std::min<uint64_t>(size, (oldSize + clusterBytes - 1) / clusterBytes * clusterBytes);
  if (tailEnd > oldSize) {
    std::vector<uint8_t> zeros(size_t(tailEnd - oldSize), 0);
    Put32(entry.raw, kFileSize, uint32_t(tailEnd));
    if (EFI_STATUS status = transfer(entry, oldSize, nullptr, zeros.data(), zeros.size()); EFI_ERROR(status)) {
      return status;
    }
  }
  Put32(entry.raw, kFileSize, uint32_t(std::max(size, oldSize)));
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::write(const NodePath &path, uint64_t offset, const void *buffer, size_t size) {
  FatDirectory parent;
  uint32_t parentCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locateForChange(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  uint64_t oldSize = Get32(entry.raw, kFileSize);
  if (EFI_STATUS status = grow(entry, std::max<uint64_t>(offset + size, oldSize)); EFI_ERROR(status)) {
    return status;
  }
  if (EFI_STATUS status = transfer(entry, offset, nullptr, static_cast<const uint8_t *>(buffer), size);
      EFI_ERROR(status)) {
    return status;
  }
  EFI_TIME now = NowUtc();
  Stamp(entry.raw, kWriteDate, kWriteTime, now);
  Stamp(entry.raw, kAccessDate, 0, now);
  return parent.update(entry);
}

EFI_STATUS FatVolume::resize(const NodePath &path, uint64_t size) {
  FatDirectory parent;
  uint32_t parentCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locateForChange(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  if (size >= Get32(entry.raw, kFileSize)) {
    if (EFI_STATUS status = grow(entry, size); EFI_ERROR(status)) {
      return status;
    }
  } else {
    std::vector<uint32_t> clusters;
    if (EFI_STATUS status = table_.chain(FirstCluster(entry.raw), clusters); EFI_ERROR(status)) {
      return status;
    }
    size_t keep = size_t((size + layout_.clusterBytes() - 1) / layout_.clusterBytes());
    if (EFI_STATUS status = table_.release(clusters, keep); EFI_ERROR(status)) {
      return status;
    }
    if (keep == 0) {
      SetFirstCluster(entry.raw, 0);
    }
    Put32(entry.raw, kFileSize, uint32_t(size));
  }
  Stamp(entry.raw, kWriteDate, kWriteTime, NowUtc());
  return parent.update(entry);
}

EFI_STATUS FatVolume::create(const NodePath &directory, const std::u16string &name, bool isDirectory,
                             uint64_t attributes) {
  if (EFI_STATUS status = changing(); EFI_ERROR(status)) {
    return status;
  }
  FatDirectory parent;
  uint32_t parentCluster = 0;
  if (EFI_STATUS status = openDirectory(directory, parent, parentCluster); EFI_ERROR(status)) {
    return status;
  }
  RawEntry entry{};
  entry[11] = uint8_t((attributes & kKeptAttributes) | (isDirectory ? kAttrDirectory : 0));
  EFI_TIME now = NowUtc();
  Stamp(entry, kCreateDate, kCreateTime, now);
  Stamp(entry, kWriteDate, kWriteTime, now);
  Stamp(entry, kAccessDate, 0, now);
  std::vector<uint32_t> cluster;
  if (isDirectory) {
    if (EFI_STATUS status = table_.allocate(1, 0, cluster); EFI_ERROR(status)) {
      return status;
    }
    SetFirstCluster(entry, cluster[0]);
    FatDirectory created;
    EFI_STATUS status = io_.zero(layout_.clusterOffset(cluster[0]), layout_.clusterBytes());
    if (!EFI_ERROR(status)) {
      status = FatDirectory::Load(io_, layout_, table_, cluster[0], created);
    }
    if (!EFI_ERROR(status)) {
      status = created.addRaw(DotEntry(".", cluster[0], entry));
    }
    if (!EFI_ERROR(status)) {
      status = created.addRaw(DotEntry("..", parentCluster, entry));
    }
    if (EFI_ERROR(status)) {
      (void)table_.release(cluster, 0);  // best effort: the failure that matters is already in hand
      return status;
    }
  }
  DirEntry added;
  EFI_STATUS status = parent.add(name, entry, added);
  if (EFI_ERROR(status) && !cluster.empty()) {
    (void)table_.release(cluster, 0);  // the parent had no room: the new directory's cluster is free again
  }
  return status;
}

EFI_STATUS FatVolume::remove(const NodePath &path) {
  FatDirectory parent;
  uint32_t parentCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locateForChange(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  if (entry.raw[11] & kAttrDirectory) {
    std::vector<NodeInfo> children;
    if (EFI_STATUS status = list(path, children); EFI_ERROR(status) || !children.empty()) {
      return EFI_ERROR(status) ? status : EFI_ACCESS_DENIED;
    }
  }
  std::vector<uint32_t> clusters;
  if (EFI_STATUS status = table_.chain(FirstCluster(entry.raw), clusters); EFI_ERROR(status)) {
    return status;
  }
  // The entry goes first: a failure after it leaves lost clusters, never a name on freed ones.
  if (EFI_STATUS status = parent.remove(entry); EFI_ERROR(status)) {
    return status;
  }
  return table_.release(clusters, 0);
}

EFI_STATUS FatVolume::rename(const NodePath &from, const NodePath &toDirectory, const std::u16string &name) {
  FatDirectory source;
  uint32_t sourceCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locateForChange(from, source, sourceCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  NodePath fromParent(from.begin(), from.end() - 1);
  bool sameDirectory = fromParent == toDirectory;
  FatDirectory target;
  uint32_t targetCluster = sourceCluster;
  if (!sameDirectory) {
    if (EFI_STATUS status = openDirectory(toDirectory, target, targetCluster); EFI_ERROR(status)) {
      return status;
    }
  }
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
    return sameDirectory && EFI_ERROR(source.add(entry.name, entry.raw, restored)) ? EFI_VOLUME_CORRUPTED : status;
  }
  if (!sameDirectory) {
    if (EFI_STATUS status = source.remove(entry); EFI_ERROR(status)) {
      return status;
    }
  }
  if ((entry.raw[11] & kAttrDirectory) == 0 || sameDirectory) {
    return EFI_SUCCESS;
  }
  // A moved directory's ".." names its new parent.
  FatDirectory moved;
  if (EFI_STATUS status = FatDirectory::Load(io_, layout_, table_, FirstCluster(entry.raw), moved); EFI_ERROR(status)) {
    return status;
  }
  return moved.setParent(targetCluster);
}

EFI_STATUS FatVolume::setAttributes(const NodePath &path, uint64_t attributes) {
  FatDirectory parent;
  uint32_t parentCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locateForChange(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
  entry.raw[11] = uint8_t((attributes & kKeptAttributes) | (entry.raw[11] & kAttrDirectory));
  return parent.update(entry);
}

EFI_STATUS FatVolume::setTimes(const NodePath &path, const EFI_TIME *create, const EFI_TIME *access,
                               const EFI_TIME *modify) {
  FatDirectory parent;
  uint32_t parentCluster = 0;
  DirEntry entry;
  if (EFI_STATUS status = locateForChange(path, parent, parentCluster, entry); EFI_ERROR(status)) {
    return status;
  }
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

EFI_STATUS FatVolume::label(std::u16string &label) {
  FatDirectory root;
  if (EFI_STATUS status = FatDirectory::Load(io_, layout_, table_, 0, root); EFI_ERROR(status)) {
    return status;
  }
  if (auto entry = root.labelEntry()) {
    label = TrimmedLabel(entry->raw.data());
    return EFI_SUCCESS;
  }
  uint8_t bytes[11];
  if (EFI_STATUS status = io_.read(layout_.labelOffset, bytes, sizeof bytes); EFI_ERROR(status)) {
    return status;
  }
  label = TrimmedLabel(bytes);
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::setLabel(const std::u16string &label) {
  if (EFI_STATUS status = changing(); EFI_ERROR(status)) {
    return status;
  }
  uint8_t bytes[11];
  std::memset(bytes, ' ', sizeof bytes);
  std::u16string text = label.empty() ? u"NO NAME" : label;
  for (size_t i = 0; i < text.size() && i < sizeof bytes; ++i) {
    char16_t c = text[i] >= u'a' && text[i] <= u'z' ? char16_t(text[i] - 0x20) : text[i];
    bytes[i] = c < 0x80 ? uint8_t(c) : uint8_t('_');
  }
  if (EFI_STATUS status = io_.write(layout_.labelOffset, bytes, sizeof bytes); EFI_ERROR(status)) {
    return status;
  }
  FatDirectory root;
  if (EFI_STATUS status = FatDirectory::Load(io_, layout_, table_, 0, root); EFI_ERROR(status)) {
    return status;
  }
  auto entry = root.labelEntry();
  if (label.empty()) {
    return entry ? root.remove(*entry) : EFI_SUCCESS;
  }
  RawEntry raw{};
  std::memcpy(raw.data(), bytes, sizeof bytes);
  raw[11] = kAttrVolumeId;
  Stamp(raw, kWriteDate, kWriteTime, NowUtc());
  if (entry) {
    entry->raw = raw;
    return root.update(*entry);
  }
  return root.addRaw(raw);
}

EFI_STATUS FatVolume::space(SpaceInfo &space) {
  space.volumeSize = uint64_t(layout_.clusterCount) * layout_.clusterBytes();
  space.freeSpace = uint64_t(table_.freeCount()) * layout_.clusterBytes();
  space.blockSize = allocationUnit();
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::flush(const NodePath &) {
  return readOnly() ? EFI_SUCCESS : io_.flush();
}

}  // namespace hostfw::storage::fat
