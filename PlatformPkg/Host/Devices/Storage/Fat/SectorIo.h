// Byte-addressed reads and writes over block I/O, for structures that do not align with its blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Protocol/BlockIo.h"

namespace hostfw::storage::fat {

class SectorIo {
 public:
  // firstBlock: where the volume starts on the device (0 for a disk without partitions).
  SectorIo(EFI_BLOCK_IO_PROTOCOL &device, EFI_LBA firstBlock) : device_(&device), firstBlock_(firstBlock) {}

  EFI_STATUS read(uint64_t offset, void *buffer, size_t size) const;
  EFI_STATUS write(uint64_t offset, const void *buffer, size_t size);
  EFI_STATUS zero(uint64_t offset, size_t size);
  EFI_STATUS flush() { return device_->FlushBlocks(device_); }
  bool readOnly() const { return device_->Media->ReadOnly; }

 private:
  EFI_BLOCK_IO_PROTOCOL *device_;
  EFI_LBA firstBlock_;
};

}  // namespace hostfw::storage::fat
