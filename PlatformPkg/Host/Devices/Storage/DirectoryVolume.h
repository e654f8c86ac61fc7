// A host directory served as a volume. Every path is walked one component at a time below the
// directory without following symbolic links, so nothing outside it can be reached; links and
// special files are not shown. FAT attributes and the creation time live in an extended attribute
// of each node, the volume label in one of the directory.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Devices/Storage/HostFd.h"
#include "Devices/Storage/NodeCache.h"
#include "Devices/Storage/Volume.h"

namespace hostfw::storage {

class DirectoryVolume : public Volume {
 public:
  // Empty, with the reason in error, when the directory cannot be opened.
  static std::unique_ptr<DirectoryVolume> Open(const std::string &directory, std::string &error);

  // For tests and options: a write-protected volume, or one of a fixed size that fills up.
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  void setCapacity(std::optional<uint64_t> bytes) { capacity_ = bytes; }

  bool readOnly() const override { return readOnly_; }
  uint32_t allocationUnit() const override;
  EFI_STATUS stat(const NodePath &path, NodeInfo &info) override;
  EFI_STATUS list(const NodePath &directory, std::vector<NodeInfo> &entries) override;
  EFI_STATUS read(const NodePath &path, uint64_t offset, void *buffer, size_t &size) override;
  EFI_STATUS write(const NodePath &path, uint64_t offset, const void *buffer, size_t size) override;
  EFI_STATUS resize(const NodePath &path, uint64_t size) override;
  EFI_STATUS create(const NodePath &directory, const std::u16string &name, bool isDirectory,
                    uint64_t attributes) override;
  EFI_STATUS remove(const NodePath &path) override;
  EFI_STATUS rename(const NodePath &from, const NodePath &toDirectory, const std::u16string &name) override;
  EFI_STATUS setAttributes(const NodePath &path, uint64_t attributes) override;
  EFI_STATUS setTimes(const NodePath &path, const EFI_TIME *create, const EFI_TIME *access,
                      const EFI_TIME *modify) override;
  EFI_STATUS label(std::u16string &label) override;
  EFI_STATUS setLabel(const std::u16string &label) override;
  EFI_STATUS space(SpaceInfo &space) override;
  EFI_STATUS flush(const NodePath &path) override;

 private:
  explicit DirectoryVolume(HostFd root) : root_(std::move(root)) {}

  // Descriptors come from the node cache: they stay valid until the next open or name change.
  // The directory of the first `depth` names of path.
  EFI_STATUS openDirectory(const NodePath &path, size_t depth, int &directory);
  // Opens the directory that holds the node; leaf is its host name (empty for the root).
  EFI_STATUS openParent(const NodePath &path, int &parent, std::string &leaf);
  EFI_STATUS openNode(const NodePath &path, int flags, int &node);
  // The node `leaf` of `parent`, or `parent` itself when leaf is empty.
  EFI_STATUS statAt(int parent, const std::string &leaf, const std::u16string &name, NodeInfo &info) const;
  EFI_STATUS writeRecord(const NodePath &path, uint64_t attributes, const EFI_TIME &create);
  // Refuses growth past the capacity, when one is set.
  EFI_STATUS checkGrowth(uint64_t oldSize, uint64_t newSize);
  uint64_t usedBytes();

  HostFd root_;
  NodeCache nodes_;
  bool readOnly_ = false;
  std::optional<uint64_t> capacity_;
};

}  // namespace hostfw::storage
