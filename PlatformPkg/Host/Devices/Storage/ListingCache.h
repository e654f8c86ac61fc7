// A volume whose directory listings are kept until something changes through it, so that looking up missing
// names (which reads the whole directory, for FAT's case-blind names) lists each directory once rather than
// once per lookup. As with the descriptors of NodeCache, the volume is the only writer while the machine runs.
// It counts the listings it had to make, so a test can see how often a boot read each volume's directories.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Devices/Storage/Volume.h"

namespace hostfw::storage {

class ListingCache final : public Volume {
 public:
  explicit ListingCache(std::unique_ptr<Volume> volume) : volume_(std::move(volume)) {}

  // The listings read from the volume underneath.
  uint64_t listings() const { return listings_; }

  bool readOnly() const override { return volume_->readOnly(); }
  uint32_t allocationUnit() const override { return volume_->allocationUnit(); }
  EFI_STATUS stat(const NodePath &path, NodeInfo &info) override { return volume_->stat(path, info); }
  EFI_STATUS list(const NodePath &directory, std::vector<NodeInfo> &entries) override;
  EFI_STATUS read(const NodePath &path, uint64_t offset, void *buffer, size_t &size) override {
    return volume_->read(path, offset, buffer, size);
  }
  EFI_STATUS write(const NodePath &path, uint64_t offset, const void *buffer, size_t size) override;
  EFI_STATUS resize(const NodePath &path, uint64_t size) override;
  EFI_STATUS create(const NodePath &directory, const std::u16string &name, bool isDirectory,
                    uint64_t attributes) override;
  EFI_STATUS remove(const NodePath &path) override;
  EFI_STATUS rename(const NodePath &from, const NodePath &toDirectory, const std::u16string &name) override;
  EFI_STATUS setAttributes(const NodePath &path, uint64_t attributes) override;
  EFI_STATUS setTimes(const NodePath &path, const EFI_TIME *create, const EFI_TIME *access,
                      const EFI_TIME *modify) override;
  EFI_STATUS label(std::u16string &label) override { return volume_->label(label); }
  EFI_STATUS setLabel(const std::u16string &label) override;
  EFI_STATUS space(SpaceInfo &space) override { return volume_->space(space); }
  EFI_STATUS flush(const NodePath &path) override { return volume_->flush(path); }

 private:
  // Passes a change on; whatever it did, a listing may now be stale.
  EFI_STATUS changed(EFI_STATUS status) {
    listed_.clear();
    return status;
  }

  std::unique_ptr<Volume> volume_;
  std::map<NodePath, std::vector<NodeInfo>> listed_;
  uint64_t listings_ = 0;
};

}  // namespace hostfw::storage
