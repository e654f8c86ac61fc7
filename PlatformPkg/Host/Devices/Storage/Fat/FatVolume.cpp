/*
 * Presents the freestanding FAT core as a Volume. Each call turns node paths and strings into the
 * core's pointer-and-length views, runs the core's operation and passes its status back; results
 * are copied into NodeInfo or strings. Open has to succeed before a volume reaches a caller, so
 * the other methods work on an opened core.
 */
#include "Devices/Storage/Fat/FatVolume.h"

#include <cstdlib>

#include "Devices/Storage/Fat/FatTime.h"

namespace hostfw::storage::fat {

namespace {

VOID *Allocate(UINTN size) {
  return std::malloc(size);
}

// constinit guarantees that the table is filled before any dynamic initialisation runs.
constinit const FatCore::FatPlatform kProcess{Allocate, std::free, NowUtc};

// A node path as the FAT code takes it: views of the names, valid while the node path lives.
class CorePath {
 public:
  // Only pointers into the path's strings are stored. A CorePath made as a call's argument lives
  // until that call's full expression ends, long enough for the core to use the views.
  explicit CorePath(const NodePath &path) {
    for (const std::u16string &name : path) {
      names_.push_back(FatCore::FatName{name.data(), name.size()});
    }
  }
  operator FatCore::FatPath() const { return {names_.data(), names_.size()}; }

 private:
  std::vector<FatCore::FatName> names_;
};

// The result points into name, which has to outlive it.
FatCore::FatName CoreName(const std::u16string &name) {
  return {name.data(), name.size()};
}

// The name comes from the directory entry and the remaining fields from the decoded info, so both
// must describe the same node.
NodeInfo NodeOf(const FatCore::DirEntry &entry, const FatCore::FatInfo &info) {
  NodeInfo node;
  node.name.assign(entry.name, entry.nameLength);
  node.directory = info.directory;
  node.size = info.size;
  node.attributes = info.attributes;
  node.create = info.create;
  node.access = info.access;
  node.modify = info.modify;
  return node;
}

}  // namespace

FatVolume::FatVolume(EFI_BLOCK_IO_PROTOCOL &device, EFI_LBA firstBlock) : core_(kProcess, device, firstBlock) {}

std::unique_ptr<FatVolume> FatVolume::Open(EFI_BLOCK_IO_PROTOCOL &device, EFI_LBA firstBlock, uint64_t blocks,
                                           std::string &error) {
  std::unique_ptr<FatVolume> volume(new FatVolume(device, firstBlock));
  // The block count bounds this volume alone, which may be a part of the device starting at
  // firstBlock.
  if (const char *reason = volume->core_.open(blocks); reason != nullptr) {
    error = reason;
    return nullptr;
  }
  return volume;
}

EFI_STATUS FatVolume::stat(const NodePath &path, NodeInfo &info) {
  auto entry = std::make_unique<FatCore::DirEntry>();
  FatCore::FatInfo found{};
  EFI_STATUS status = core_.stat(CorePath(path), *entry, found);
  // On failure the caller's info stays as it was.
  if (!EFI_ERROR(status)) {
    info = NodeOf(*entry, found);
  }
  return status;
}

EFI_STATUS FatVolume::list(const NodePath &directory, std::vector<NodeInfo> &entries) {
  FatCore::FatArray<FatCore::DirEntry> found;
  EFI_STATUS status = core_.list(CorePath(directory), found);
  if (EFI_ERROR(status)) {
    return status;
  }
  // Cleared only after the core has succeeded, so a failed listing leaves the caller's vector
  // untouched.
  entries.clear();
  for (const FatCore::DirEntry &entry : found) {
    // Size, attributes and times are decoded from the raw entry already in hand, without a stat
    // for each name.
    entries.push_back(NodeOf(entry, FatCore::FatVolume::InfoOf(entry.raw)));
  }
  return EFI_SUCCESS;
}

// size is passed on by reference, so the core can return a count through it.
EFI_STATUS FatVolume::read(const NodePath &path, uint64_t offset, void *buffer, size_t &size) {
  return core_.read(CorePath(path), offset, buffer, size);
}

EFI_STATUS FatVolume::write(const NodePath &path, uint64_t offset, const void *buffer, size_t size) {
  return core_.write(CorePath(path), offset, buffer, size);
}

EFI_STATUS FatVolume::resize(const NodePath &path, uint64_t size) {
  return core_.resize(CorePath(path), size);
}

EFI_STATUS FatVolume::create(const NodePath &directory, const std::u16string &name, bool isDirectory,
                             uint64_t attributes) {
  return core_.create(CorePath(directory), CoreName(name), isDirectory, attributes);
}

EFI_STATUS FatVolume::remove(const NodePath &path) {
  return core_.remove(CorePath(path));
}

EFI_STATUS FatVolume::rename(const NodePath &from, const NodePath &toDirectory, const std::u16string &name) {
  return core_.rename(CorePath(from), CorePath(toDirectory), CoreName(name));
}

EFI_STATUS FatVolume::setAttributes(const NodePath &path, uint64_t attributes) {
  return core_.setAttributes(CorePath(path), attributes);
}

EFI_STATUS FatVolume::setTimes(const NodePath &path, const EFI_TIME *create, const EFI_TIME *access,
                               const EFI_TIME *modify) {
  return core_.setTimes(CorePath(path), create, access, modify);
}

EFI_STATUS FatVolume::label(std::u16string &label) {
  CHAR16 text[FatCore::kLabelLength];
  UINTN length = 0;
  EFI_STATUS status = core_.label(text, length);
  if (!EFI_ERROR(status)) {
    // The length decides what is copied; the text needs no terminator, and its buffer has no extra
    // place for one.
    label.assign(text, length);
  }
  return status;
}

EFI_STATUS FatVolume::setLabel(const std::u16string &label) {
  return core_.setLabel(CoreName(label));
}

EFI_STATUS FatVolume::space(SpaceInfo &space) {
  space.volumeSize = core_.volumeSize();
  space.freeSpace = core_.freeSpace();
  // The block size reported is the unit in which the volume allocates, not the device's block
  // size.
  space.blockSize = allocationUnit();
  return EFI_SUCCESS;
}

// The path is ignored because the core's flush takes none.
EFI_STATUS FatVolume::flush(const NodePath &) {
  return core_.flush();
}

}  // namespace hostfw::storage::fat
