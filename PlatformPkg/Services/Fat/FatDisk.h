// Byte-addressed reads and writes over block I/O, for structures that do not align with its blocks. The
// small ones (directory slots, table entries) need no memory beyond the stack, so a pool that runs dry
// cannot stop a change half-way through its metadata.
#pragma once

#include <Protocol/BlockIo.h>

#include "Fat/FatPlatform.h"

namespace FatCore {

class FatDisk {
 public:
  // firstBlock: where the volume starts on the device (0 for a disk without partitions).
  FatDisk(const FatPlatform &platform, EFI_BLOCK_IO_PROTOCOL &device, EFI_LBA firstBlock)
      : platform_(&platform), device_(&device), firstBlock_(firstBlock) {}

  EFI_STATUS read(UINT64 offset, VOID *buffer, UINTN size) const;
  EFI_STATUS write(UINT64 offset, const VOID *buffer, UINTN size);
  EFI_STATUS zero(UINT64 offset, UINTN size);
  EFI_STATUS flush() { return device_->FlushBlocks(device_); }
  bool readOnly() const { return device_->Media->ReadOnly; }
  UINT32 blockSize() const { return device_->Media->BlockSize; }
  const FatPlatform &platform() const { return *platform_; }

 private:
  // Reads or writes through a bounce buffer of whole blocks.
  EFI_STATUS transfer(UINT64 offset, UINT8 *read, const UINT8 *write, UINTN size) const;

  const FatPlatform *platform_;
  EFI_BLOCK_IO_PROTOCOL *device_;
  EFI_LBA firstBlock_;
};

}  // namespace FatCore
