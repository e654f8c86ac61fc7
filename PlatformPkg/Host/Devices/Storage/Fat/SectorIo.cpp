/*
 * Turns byte ranges of a volume into transfers of whole device blocks through a temporary buffer.
 * Offsets count from the start of the volume; firstBlock_ is added only when the device is called.
 */
#include "Devices/Storage/Fat/SectorIo.h"

#include <cstring>
#include <vector>

namespace hostfw::storage::fat {

EFI_STATUS SectorIo::read(uint64_t offset, void *buffer, size_t size) const {
  const UINT32 block = device_->Media->BlockSize;
  uint64_t first = offset / block;
  // Rounded up to one past the last block touched: with 512-byte blocks, 100 bytes at offset 500
  // give first 0 and last 2, so two blocks are read.
  uint64_t last = (offset + size + block - 1) / block;
  std::vector<uint8_t> blocks((last - first) * block);
  if (size == 0) {
    return EFI_SUCCESS;
  }
  EFI_STATUS status =
      device_->ReadBlocks(device_, device_->Media->MediaId, firstBlock_ + first, blocks.size(), blocks.data());
  if (!EFI_ERROR(status)) {
    std::memcpy(buffer, blocks.data() + (offset - first * block), size);
  }
  return status;
}

EFI_STATUS SectorIo::write(uint64_t offset, const void *buffer, size_t size) {
  const UINT32 block = device_->Media->BlockSize;
  uint64_t first = offset / block;
  uint64_t last = (offset + size + block - 1) / block;
  if (size == 0) {
    return EFI_SUCCESS;
  }
  std::vector<uint8_t> blocks((last - first) * block);
  // Only the partial blocks at either end need their old contents.
  bool partialHead = offset % block != 0;
  bool partialTail = (offset + size) % block != 0;
  if (partialHead || partialTail) {
    // The old contents are read first, or the bytes around the range would be overwritten with
    // zeros. The offset stays relative to the volume, since read adds firstBlock_ itself.
    if (EFI_STATUS status = read(first * block, blocks.data(), blocks.size()); EFI_ERROR(status)) {
      return status;
    }
  }
  std::memcpy(blocks.data() + (offset - first * block), buffer, size);
  return device_->WriteBlocks(device_, device_->Media->MediaId, firstBlock_ + first, blocks.size(), blocks.data());
}

EFI_STATUS SectorIo::zero(uint64_t offset, size_t size) {
  std::vector<uint8_t> zeros(size, 0);
  return write(offset, zeros.data(), zeros.size());
}

}  // namespace hostfw::storage::fat
