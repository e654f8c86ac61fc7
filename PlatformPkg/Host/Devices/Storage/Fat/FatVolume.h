// A FAT12, FAT16 or FAT32 file system on block I/O as a volume: the freestanding FAT code the complement
// also serves its disks with, on the memory and clock of this process.
#pragma once

#include <Fat/FatVolume.h>

#include <memory>
#include <string>

#include "Devices/Storage/Volume.h"

namespace hostfw::storage::fat {

class FatVolume : public Volume {
 public:
  // Empty, with the reason in error, when the blocks hold no FAT file system we can serve.
  static std::unique_ptr<FatVolume> Open(EFI_BLOCK_IO_PROTOCOL &device, EFI_LBA firstBlock, uint64_t blocks,
                                         std::string &error);

  bool readOnly() const override { return core_.readOnly(); }
  uint32_t allocationUnit() const override { return core_.allocationUnit(); }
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
  FatVolume(EFI_BLOCK_IO_PROTOCOL &device, EFI_LBA firstBlock);

  FatCore::FatVolume core_;
};

}  // namespace hostfw::storage::fat
