/*
 * Translates volume calls on UTF-16 node paths into Linux file calls relative to an open root
 * descriptor. A call first turns its path into a descriptor through openNode or openParent, which
 * lean on the recursive openDirectory and keep what they open in the shared cache nodes_. Metadata
 * flows back through statAt, which merges the host's stamps with a stored record where a node has
 * one. Calls that could grow a file pass checkGrowth first, and it measures the whole tree when a
 * capacity is set. Removing or renaming a node empties the cache, because its descriptors are
 * looked up by path.
 */
#include "Devices/Storage/DirectoryVolume.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "Devices/Storage/EfiTime.h"
#include "Devices/Storage/FatNames.h"
#include "Devices/Storage/NodeRecord.h"
#include "Core/Utf8.h"
#include "Protocol/SimpleFileSystem.h"

namespace hostfw::storage {

namespace {

constexpr uint32_t kBlockSize = 4096;
// Doubles as the cache key for directories: openNode compares its flags with this exact value to
// choose the directory walk.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Rounds up to whole blocks: 0 stays 0, 4096 stays 4096 and 4097 becomes 8192.
uint64_t RoundUp(uint64_t size) {
  return (size + kBlockSize - 1) / kBlockSize * kBlockSize;
}

// Reads errno, so call it straight after the failed call, before another one can overwrite it.
EFI_STATUS Fail() {
  return StatusFromErrno(errno);
}

// Names handed in by callers pass through here before they reach a system call. On false, host is
// left unchanged.
bool HostName(const std::u16string &name, std::string &host) {
  if (!ValidFatName(name)) {
    return false;
  }
  host = text::ToUtf8(name);
  return true;
}

}  // namespace

std::unique_ptr<DirectoryVolume> DirectoryVolume::Open(const std::string &directory, std::string &error) {
  // O_NOFOLLOW is absent here, unlike in kDirectoryFlags: the directory named by the user may
  // itself be a symbolic link, while those below it may not.
  HostFd root(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) {
    error = directory + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<DirectoryVolume>(new DirectoryVolume(std::move(root)));
}

uint32_t DirectoryVolume::allocationUnit() const {
  return kBlockSize;
}

// Resolves from the deepest cached prefix. For the path A, B, C with depth 2 it looks up {A, B};
// on a miss it calls itself for {A}, opens B relative to that descriptor and caches the result.
// Depth 0 is the root, which ends the recursion and never enters the cache. The caller must not
// close the returned descriptor.
EFI_STATUS DirectoryVolume::openDirectory(const NodePath &path, size_t depth, int &directory) {
  if (depth == 0) {
    directory = root_.get();
    return EFI_SUCCESS;
  }
  const NodePath prefix(path.begin(), path.begin() + std::ptrdiff_t(depth));
  if (directory = nodes_.find(prefix, kDirectoryFlags); directory >= 0) {
    return EFI_SUCCESS;
  }
  int parent = -1;
  if (EFI_STATUS status = openDirectory(path, depth - 1, parent); EFI_ERROR(status)) {
    return status;
  }
  std::string host;
  // A name that FAT cannot hold cannot exist on the volume, so a lookup reports it as not found
  // rather than as a bad argument.
  if (!HostName(path[depth - 1], host)) {
    return EFI_NOT_FOUND;
  }
  HostFd opened(::openat(parent, host.c_str(), kDirectoryFlags));
  if (!opened) {
    return Fail();
  }
  directory = nodes_.insert(prefix, kDirectoryFlags, std::move(opened));
  return EFI_SUCCESS;
}

EFI_STATUS DirectoryVolume::openParent(const NodePath &path, int &parent, std::string &leaf) {
  leaf.clear();
  // The root has no parent inside the volume, so it stands in for its own parent and the empty
  // leaf tells callers that they hold the node itself.
  if (path.empty()) {
    parent = root_.get();
    return EFI_SUCCESS;
  }
  if (!HostName(path.back(), leaf)) {
    return EFI_NOT_FOUND;
  }
  return openDirectory(path, path.size() - 1, parent);
}

EFI_STATUS DirectoryVolume::openNode(const NodePath &path, int flags, int &node) {
  if (path.empty()) {
    node = root_.get();
    return EFI_SUCCESS;
  }
  // Directories go through openDirectory so that they share cache entries with the prefixes of
  // longer paths.
  if (flags == kDirectoryFlags) {
    return openDirectory(path, path.size(), node);
  }
  if (node = nodes_.find(path, flags); node >= 0) {
    return EFI_SUCCESS;
  }
  int parent = -1;
  std::string leaf;
  if (EFI_STATUS status = openParent(path, parent, leaf); EFI_ERROR(status)) {
    return status;
  }
  // The two extra flags are left out of the cache key; the lookup above and the insert below both
  // use the caller's flags. Reading and writing one file therefore use separate descriptors.
  HostFd opened(::openat(parent, leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  if (!opened) {
    return Fail();
  }
  node = nodes_.insert(path, flags, std::move(opened));
  return EFI_SUCCESS;
}

EFI_STATUS DirectoryVolume::statAt(int parent, const std::string &leaf, const std::u16string &name,
                                   NodeInfo &info) const {
  struct statx host {};
  // An empty leaf needs AT_EMPTY_PATH to describe the descriptor itself. A symbolic link is
  // examined as a link, which lets the type check below turn it away.
  if (::statx(parent, leaf.empty() ? "" : leaf.c_str(), AT_SYMLINK_NOFOLLOW | (leaf.empty() ? AT_EMPTY_PATH : 0),
              STATX_BASIC_STATS | STATX_BTIME, &host) != 0) {
    return Fail();
  }
  bool directory = S_ISDIR(host.stx_mode);
  if (!directory && !S_ISREG(host.stx_mode)) {
    return EFI_NOT_FOUND;  // links, devices and pipes are not part of the volume
  }
  auto time = [](const statx_timestamp &stamp) {
    return ToLocalEfiTime(timespec{time_t(stamp.tv_sec), stamp.tv_nsec});
  };
  info.name = name;
  info.directory = directory;
  info.size = directory ? 0 : host.stx_size;
  info.access = time(host.stx_atime);
  info.modify = time(host.stx_mtime);
  // Some file systems report no birth time; the modification time then stands in for it.
  info.create = (host.stx_mask & STATX_BTIME) ? time(host.stx_btime) : info.modify;
  info.attributes = directory ? 0 : EFI_FILE_ARCHIVE;
  // A stored record overrides both the default attributes and the host's birth time. The directory
  // bit is masked out because info.directory already carries the type.
  if (auto record = ReadNodeRecord(parent, leaf)) {
    info.attributes = record->attributes & (EFI_FILE_VALID_ATTR & ~EFI_FILE_DIRECTORY);
    info.create = ToLocalEfiTime(record->created);
  }
  return EFI_SUCCESS;
}

EFI_STATUS DirectoryVolume::stat(const NodePath &path, NodeInfo &info) {
  const std::u16string name = path.empty() ? std::u16string() : path.back();
  // Any cached descriptor of the node will do, whatever its flags, and it saves the walk to the
  // parent.
  if (int node = nodes_.findAny(path); node >= 0) {
    return statAt(node, std::string(), name, info);
  }
  int parent = -1;
  std::string leaf;
  if (EFI_STATUS status = openParent(path, parent, leaf); EFI_ERROR(status)) {
    return status;
  }
  return statAt(parent, leaf, name, info);
}

EFI_STATUS DirectoryVolume::list(const NodePath &directory, std::vector<NodeInfo> &entries) {
  int node = -1;
  if (EFI_STATUS status = openNode(directory, kDirectoryFlags, node); EFI_ERROR(status)) {
    return status;
  }
  // A descriptor of its own: duplicates would share (and exhaust) one read position.
  int copy = ::openat(node, ".", kDirectoryFlags);
  if (copy < 0) {
    return Fail();
  }
  std::unique_ptr<DIR, int (*)(DIR *)> stream(::fdopendir(copy), ::closedir);
  if (!stream) {
    // The status is taken before close can change errno. A failed fdopendir leaves the descriptor
    // with the caller, whereas on success closedir releases it.
    EFI_STATUS status = Fail();
    ::close(copy);
    return status;
  }
  // Cleared only once the directory is open, so the caller's list survives an earlier failure.
  entries.clear();
  while (dirent *entry = ::readdir(stream.get())) {
    auto name = text::FromUtf8(entry->d_name);
    if (!name || !ValidFatName(*name)) {
      continue;  // a host name FAT cannot hold is not shown
    }
    NodeInfo info;
    // A node that is a link or special file, or that vanished since readdir, is left out without
    // failing the listing.
    if (!EFI_ERROR(statAt(node, entry->d_name, *name, info))) {
      entries.push_back(std::move(info));
    }
  }
  return EFI_SUCCESS;
}

// On entry size is the wanted length, on success the length read. It is shorter at the end of the
// file, and 0 with EFI_SUCCESS when offset lies at or past the end. On failure it keeps its old
// value.
EFI_STATUS DirectoryVolume::read(const NodePath &path, uint64_t offset, void *buffer, size_t &size) {
  int file = -1;
  if (EFI_STATUS status = openNode(path, O_RDONLY, file); EFI_ERROR(status)) {
    return status;
  }
  size_t done = 0;
  // pread may return less than asked for, so the loop continues behind the bytes already read
  // until the end of the file.
  while (done < size) {
    ssize_t got = ::pread(file, static_cast<char *>(buffer) + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return Fail();
    }
    if (got == 0) {
      break;
    }
    done += size_t(got);
  }
  size = done;
  return EFI_SUCCESS;
}

// Compares whole blocks: growing from 100 to 4000 bytes stays within one block and passes without
// a scan, while 4000 to 5000 needs 4096 bytes more. The early return also spares the costly walk
// in usedBytes when no capacity is set or the file shrinks.
EFI_STATUS DirectoryVolume::checkGrowth(uint64_t oldSize, uint64_t newSize) {
  if (!capacity_ || RoundUp(newSize) <= RoundUp(oldSize)) {
    return EFI_SUCCESS;
  }
  return usedBytes() + RoundUp(newSize) - RoundUp(oldSize) > *capacity_ ? EFI_VOLUME_FULL : EFI_SUCCESS;
}

EFI_STATUS DirectoryVolume::write(const NodePath &path, uint64_t offset, const void *buffer, size_t size) {
  int file = -1;
  if (EFI_STATUS status = openNode(path, O_WRONLY, file); EFI_ERROR(status)) {
    return status;
  }
  struct stat host {};
  if (::fstat(file, &host) != 0) {
    return Fail();
  }
  // The end of the write counts as the new size. Writing 100 bytes at offset 0 of a 10000-byte
  // file gives 100, which is no growth.
  if (EFI_STATUS status = checkGrowth(uint64_t(host.st_size), offset + size); EFI_ERROR(status)) {
    return status;
  }
  for (size_t done = 0; done < size;) {
    ssize_t put = ::pwrite(file, static_cast<const char *>(buffer) + done, size - done, off_t(offset + done));
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0) {
      // Saved first, since ftruncate may change errno.
      EFI_STATUS status = Fail();
      // A write that fails part way takes back the length it added.
      if (::ftruncate(file, host.st_size) != 0) {
        return EFI_DEVICE_ERROR;
      }
      return status;
    }
    done += size_t(put);
  }
  return EFI_SUCCESS;
}

EFI_STATUS DirectoryVolume::resize(const NodePath &path, uint64_t size) {
  int file = -1;
  if (EFI_STATUS status = openNode(path, O_WRONLY, file); EFI_ERROR(status)) {
    return status;
  }
  struct stat host {};
  if (::fstat(file, &host) != 0) {
    return Fail();
  }
  if (EFI_STATUS status = checkGrowth(uint64_t(host.st_size), size); EFI_ERROR(status)) {
    return status;
  }
  return ::ftruncate(file, off_t(size)) == 0 ? EFI_SUCCESS : Fail();
}

// Makes the node, then reads it back to learn its default attributes and creation time. An
// extended record is written only if the wanted attributes differ, so a file asked for with just
// EFI_FILE_ARCHIVE needs none.
EFI_STATUS DirectoryVolume::create(const NodePath &directory, const std::u16string &name, bool isDirectory,
                                   uint64_t attributes) {
  std::string host;
  if (!HostName(name, host)) {
    return EFI_INVALID_PARAMETER;
  }
  int parent = -1;
  if (EFI_STATUS status = openNode(directory, kDirectoryFlags, parent); EFI_ERROR(status)) {
    return status;
  }
  if (isDirectory) {
    if (::mkdirat(parent, host.c_str(), 0755) != 0) {
      return Fail();
    }
  } else {
    // O_EXCL makes an existing name fail, as mkdirat does for directories. The cleanup at the end
    // relies on this: it can only remove a node that this call made.
    HostFd created(::openat(parent, host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!created) {
      return Fail();
    }
  }
  NodePath path = directory;
  path.push_back(name);
  NodeInfo info;
  EFI_STATUS status = stat(path, info);
  if (!EFI_ERROR(status) && attributes != info.attributes) {
    status = writeRecord(path, attributes, info.create);
  }
  if (EFI_ERROR(status)) {
    // A node without the attributes asked for is not the one asked for: it goes again.
    (void)::unlinkat(parent, host.c_str(), isDirectory ? AT_REMOVEDIR : 0);
  }
  return status;
}

EFI_STATUS DirectoryVolume::remove(const NodePath &path) {
  int parent = -1;
  std::string leaf;
  if (EFI_STATUS status = openParent(path, parent, leaf); EFI_ERROR(status)) {
    return status;
  }
  // An empty leaf means the root, which cannot be removed.
  if (leaf.empty()) {
    return EFI_ACCESS_DENIED;
  }
  struct stat host {};
  if (::fstatat(parent, leaf.c_str(), &host, AT_SYMLINK_NOFOLLOW) != 0) {
    return Fail();
  }
  // unlinkat takes directories only with AT_REMOVEDIR, and then fails unless they are empty.
  const int removed = ::unlinkat(parent, leaf.c_str(), S_ISDIR(host.st_mode) ? AT_REMOVEDIR : 0);
  // Without this, a new node of the same name would be served through the descriptor of the
  // deleted one. It has to follow unlinkat, because parent may belong to the cache.
  nodes_.forgetAll();
  return removed == 0 ? EFI_SUCCESS : Fail();
}

EFI_STATUS DirectoryVolume::rename(const NodePath &from, const NodePath &toDirectory, const std::u16string &name) {
  std::string host;
  if (!HostName(name, host)) {
    return EFI_INVALID_PARAMETER;
  }
  int fromParent = -1;
  std::string fromLeaf;
  if (EFI_STATUS status = openParent(from, fromParent, fromLeaf); EFI_ERROR(status)) {
    return status;
  }
  int toParent = -1;
  if (EFI_STATUS status = openNode(toDirectory, kDirectoryFlags, toParent); EFI_ERROR(status)) {
    return status;
  }
  if (fromLeaf.empty()) {
    return EFI_ACCESS_DENIED;
  }
  // RENAME_NOREPLACE makes an existing target an error in the same step, with no gap between a
  // check and the move.
  const int renamed = ::renameat2(fromParent, fromLeaf.c_str(), toParent, host.c_str(), RENAME_NOREPLACE);
  // A renamed directory changes the paths of the nodes below it too, so the entire cache goes.
  nodes_.forgetAll();
  return renamed == 0 ? EFI_SUCCESS : Fail();
}

// Replaces attributes and creation time together, so a caller changing one must pass the current
// value of the other. Attributes are cut to their low byte.
EFI_STATUS DirectoryVolume::writeRecord(const NodePath &path, uint64_t attributes, const EFI_TIME &create) {
  int parent = -1;
  std::string leaf;
  if (EFI_STATUS status = openParent(path, parent, leaf); EFI_ERROR(status)) {
    return status;
  }
  return WriteNodeRecord(parent, leaf, NodeRecord{uint8_t(attributes), ToTimespec(create)});
}

EFI_STATUS DirectoryVolume::setAttributes(const NodePath &path, uint64_t attributes) {
  NodeInfo info;
  if (EFI_STATUS status = stat(path, info); EFI_ERROR(status)) {
    return status;
  }
  return writeRecord(path, attributes, info.create);
}

EFI_STATUS DirectoryVolume::setTimes(const NodePath &path, const EFI_TIME *create, const EFI_TIME *access,
                                     const EFI_TIME *modify) {
  int parent = -1;
  std::string leaf;
  if (EFI_STATUS status = openParent(path, parent, leaf); EFI_ERROR(status)) {
    return status;
  }
  // UTIME_OMIT leaves a stamp as it is, which is how a null access or modify is honoured.
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (access != nullptr) {
    times[0] = ToTimespec(*access);
  }
  if (modify != nullptr) {
    times[1] = ToTimespec(*modify);
  }
  // utimensat needs a name, so the root, with its empty leaf, is stamped through its descriptor.
  int result = leaf.empty() ? ::futimens(parent, times) : ::utimensat(parent, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
  if (result != 0) {
    return Fail();
  }
  if (create == nullptr) {
    return EFI_SUCCESS;
  }
  // Linux offers no call to set a birth time, so it goes into the record, along with the
  // attributes in force.
  NodeInfo info;
  if (EFI_STATUS status = stat(path, info); EFI_ERROR(status)) {
    return status;
  }
  return writeRecord(path, info.attributes, *create);
}

EFI_STATUS DirectoryVolume::label(std::u16string &label) {
  return ReadVolumeLabel(root_.get(), label);
}

EFI_STATUS DirectoryVolume::setLabel(const std::u16string &label) {
  return WriteVolumeLabel(root_.get(), label);
}

// Walks the tree with a list of pending paths, starting from the empty path, the root. A 5000-byte
// file and an empty subdirectory come to 8192 + 4096 = 12288 bytes. The root itself is not
// counted, and a directory that cannot be listed adds just its own block.
uint64_t DirectoryVolume::usedBytes() {
  uint64_t used = 0;
  std::vector<NodePath> pending{{}};
  while (!pending.empty()) {
    NodePath directory = std::move(pending.back());
    pending.pop_back();
    std::vector<NodeInfo> entries;
    if (EFI_ERROR(list(directory, entries))) {
      continue;
    }
    for (const NodeInfo &entry : entries) {
      used += entry.directory ? kBlockSize : RoundUp(entry.size);
      if (entry.directory) {
        NodePath path = directory;
        path.push_back(entry.name);
        pending.push_back(std::move(path));
      }
    }
  }
  return used;
}

EFI_STATUS DirectoryVolume::space(SpaceInfo &space) {
  if (capacity_) {
    // Free space counts whole blocks only: that is what files can still grow into.
    uint64_t used = usedBytes();
    // With a capacity of 20000 and 12288 used, 7712 bytes remain and 4096 are reported. The
    // comparison keeps the unsigned subtraction from wrapping when the tree already exceeds the
    // capacity.
    space =
        SpaceInfo{*capacity_, used < *capacity_ ? (*capacity_ - used) / kBlockSize * kBlockSize : 0, allocationUnit()};
    return EFI_SUCCESS;
  }
  struct statvfs host {};
  if (::fstatvfs(root_.get(), &host) != 0) {
    return Fail();
  }
  // Both counts are in units of f_frsize. f_bavail leaves out blocks reserved for privileged
  // users.
  space = SpaceInfo{uint64_t(host.f_blocks) * host.f_frsize, uint64_t(host.f_bavail) * host.f_frsize, allocationUnit()};
  return EFI_SUCCESS;
}

EFI_STATUS DirectoryVolume::flush(const NodePath &path) {
  int node = -1;
  if (EFI_STATUS status = openNode(path, O_RDONLY, node); EFI_ERROR(status)) {
    return status;
  }
  // fsync flushes the file rather than one descriptor's writes, so a read-only descriptor serves,
  // and directories work too.
  return ::fsync(node) == 0 ? EFI_SUCCESS : Fail();
}

}  // namespace hostfw::storage
