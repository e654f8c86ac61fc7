// The primary partitions of an MBR partition table, and block I/O limited to one of them.
#pragma once

#include <cstdint>
#include <vector>

#include "Devices/Common/BoundProtocol.h"
#include "Protocol/BlockIo.h"

namespace hostfw::storage {

struct Partition {
  uint32_t number;  // 1..4
  uint8_t type;
  uint64_t start;  // in blocks
  uint64_t size;
};

// Nothing when block 0 holds no partition table (a file system may start there instead); entries
// that do not fit on the disk are left out.
std::vector<Partition> ReadMbrPartitions(EFI_BLOCK_IO_PROTOCOL &disk);

class PartitionBlockIo {
 public:
  PartitionBlockIo(EFI_BLOCK_IO_PROTOCOL &disk, const Partition &partition);
  PartitionBlockIo(const PartitionBlockIo &) = delete;
  PartitionBlockIo &operator=(const PartitionBlockIo &) = delete;

  EFI_BLOCK_IO_PROTOCOL *protocol() { return &bound_.protocol; }

 private:
  static EFI_STATUS EFIAPI Reset(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN ExtendedVerification);
  static EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                      VOID *Buffer);
  static EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                       VOID *Buffer);
  static EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL *This);
  // The disk's own checks apply after the move; this one keeps transfers inside the partition.
  bool inside(EFI_LBA lba, UINTN bufferSize) const;

  using Bound = BoundProtocol<EFI_BLOCK_IO_PROTOCOL, PartitionBlockIo>;
  Bound bound_;
  EFI_BLOCK_IO_MEDIA media_;
  EFI_BLOCK_IO_PROTOCOL *disk_;
  uint64_t start_;
};

}  // namespace hostfw::storage
