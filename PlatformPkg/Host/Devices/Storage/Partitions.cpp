/*
 * Finds the primary partitions in a disk's MBR and presents a partition as a block device of its
 * own. ReadMbrPartitions returns the usable entries; a PartitionBlockIo built from one copies the
 * disk's media, sets its own last block and forwards calls with the start block added. Reads and
 * writes are checked against the partition before that shift, while reset and flush reach the
 * whole disk. It holds only a pointer to the disk, which must outlive it.
 */
#include "Devices/Storage/Partitions.h"

#include <cstddef>
#include <vector>

namespace hostfw::storage {

static_assert(kBoundProtocolLayout<EFI_BLOCK_IO_PROTOCOL, PartitionBlockIo>);

namespace {

// Four entries of 16 bytes from 446 end at 510, where the signature begins.
constexpr size_t kTableOffset = 446;
constexpr uint8_t kProtectiveGpt = 0xEE;

uint32_t Little32(const uint8_t *bytes) {
  return bytes[0] | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

}  // namespace

std::vector<Partition> ReadMbrPartitions(EFI_BLOCK_IO_PROTOCOL &disk) {
  std::vector<Partition> partitions;
  // The signature is read at bytes 510 and 511, so a smaller block could not hold it.
  if (disk.Media->BlockSize < 512) {
    return partitions;
  }
  std::vector<uint8_t> block(disk.Media->BlockSize);
  if (EFI_ERROR(disk.ReadBlocks(&disk, disk.Media->MediaId, 0, block.size(), block.data())) || block[510] != 0x55 ||
      block[511] != 0xAA) {
    return partitions;
  }
  // A FAT boot sector also ends in 55 AA; its jump instruction tells it from a partition table.
  if (block[0] == 0xEB || block[0] == 0xE9) {
    return partitions;
  }
  // LastBlock is an index, so the count is one more.
  uint64_t blocks = disk.Media->LastBlock + 1;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t *entry = block.data() + kTableOffset + i * 16;
    uint8_t type = entry[4];
    uint64_t start = Little32(entry + 8);
    uint64_t size = Little32(entry + 12);
    // start is known to be below blocks before the subtraction, which therefore cannot wrap. On a
    // disk of 1000 blocks, start 900 with size 100 is kept and size 101 is dropped.
    if (type == 0 || type == kProtectiveGpt || size == 0 || start == 0 || start >= blocks || size > blocks - start) {
      continue;
    }
    // The number is the place in the table, so skipped entries leave gaps: with only the first and
    // third in use, the numbers are 1 and 3.
    partitions.push_back(Partition{i + 1, type, start, size});
  }
  return partitions;
}

PartitionBlockIo::PartitionBlockIo(EFI_BLOCK_IO_PROTOCOL &disk, const Partition &partition)
    : bound_{{disk.Revision, &media_, Reset, ReadBlocks, WriteBlocks, FlushBlocks}, this},
      media_(*disk.Media),
      disk_(&disk),
      start_(partition.start) {
  media_.LogicalPartition = TRUE;
  // The size must not be zero, or this would wrap; ReadMbrPartitions drops such entries.
  media_.LastBlock = partition.size - 1;
}

bool PartitionBlockIo::inside(EFI_LBA lba, UINTN bufferSize) const {
  UINT64 blocks = (bufferSize + media_.BlockSize - 1) / media_.BlockSize;
  // Written without a sum that could overflow. With LastBlock 99 and lba 98, two blocks pass (1 <=
  // 1) and three do not (2 > 1).
  return lba <= media_.LastBlock && (blocks == 0 || blocks - 1 <= media_.LastBlock - lba);
}

EFI_STATUS EFIAPI PartitionBlockIo::Reset(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN ExtendedVerification) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_BLOCK_IO_PROTOCOL *disk = Bound::From(This).disk_;
  return disk->Reset(disk, ExtendedVerification);
}

EFI_STATUS EFIAPI PartitionBlockIo::ReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba,
                                               UINTN BufferSize, VOID *Buffer) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PartitionBlockIo &self = Bound::From(This);
  // An empty request skips the range check, and the disk decides its status.
  if (BufferSize != 0 && !self.inside(Lba, BufferSize)) {
    return EFI_INVALID_PARAMETER;
  }
  return self.disk_->ReadBlocks(self.disk_, MediaId, Lba + self.start_, BufferSize, Buffer);
}

EFI_STATUS EFIAPI PartitionBlockIo::WriteBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba,
                                                UINTN BufferSize, VOID *Buffer) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PartitionBlockIo &self = Bound::From(This);
  if (BufferSize != 0 && !self.inside(Lba, BufferSize)) {
    return EFI_INVALID_PARAMETER;
  }
  return self.disk_->WriteBlocks(self.disk_, MediaId, Lba + self.start_, BufferSize, Buffer);
}

EFI_STATUS EFIAPI PartitionBlockIo::FlushBlocks(EFI_BLOCK_IO_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_BLOCK_IO_PROTOCOL *disk = Bound::From(This).disk_;
  return disk->FlushBlocks(disk);
}

}  // namespace hostfw::storage
