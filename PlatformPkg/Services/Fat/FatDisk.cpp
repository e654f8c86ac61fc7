#include "Fat/FatDisk.h"

namespace FatCore {

namespace {

// Two of the largest blocks: any span of up to one block's size fits.
constexpr UINTN kStackBounce = 2 * 4096;
// Zeroing a long run goes in pieces of one buffer of at most this size.
constexpr UINTN kLargestZeroing = 256 * 1024;

}  // namespace

EFI_STATUS FatDisk::transfer(UINT64 offset, UINT8 *read, const UINT8 *write, UINTN size) const {
  if (size == 0) {
    return EFI_SUCCESS;
  }
  const UINT32 block = device_->Media->BlockSize;
  UINT64 first = offset / block;
  UINTN span = UINTN((offset + size + block - 1) / block - first) * block;
  // Whole blocks to or from a buffer the device can use go without a copy.
  UINT8 *direct = read != nullptr ? read : const_cast<UINT8 *>(write);
  const UINT32 align = device_->Media->IoAlign;
  if (offset % block == 0 && size % block == 0 && (align <= 1 || UINTN(direct) % align == 0)) {
    return read != nullptr ? device_->ReadBlocks(device_, device_->Media->MediaId, firstBlock_ + first, size, read)
                           : device_->WriteBlocks(device_, device_->Media->MediaId, firstBlock_ + first, size, direct);
  }
  // The bounce buffer meets the media's alignment too: firmware refuses a transfer that misses it.
  alignas(8) UINT8 stack[kStackBounce];
  FatBuffer pool;
  UINT8 *blocks = stack;
  if (span > sizeof stack || align > 8) {
    UINTN slack = align > 8 ? align - 1 : 0;
    if (!pool.allocate(*platform_, span + slack)) {
      return EFI_OUT_OF_RESOURCES;
    }
    UINTN misalignment = slack == 0 ? 0 : UINTN(pool.bytes()) % align;
    blocks = pool.bytes() + (misalignment == 0 ? 0 : align - misalignment);
  }
  UINTN within = UINTN(offset - first * block);
  // A write needs the old contents only of the partial blocks at either end.
  if (read != nullptr || within != 0 || (offset + size) % block != 0) {
    EFI_STATUS status = device_->ReadBlocks(device_, device_->Media->MediaId, firstBlock_ + first, span, blocks);
    if (EFI_ERROR(status)) {
      return status;
    }
  }
  if (read != nullptr) {
    CopyMem(read, blocks + within, size);
    return EFI_SUCCESS;
  }
  CopyMem(blocks + within, write, size);
  return device_->WriteBlocks(device_, device_->Media->MediaId, firstBlock_ + first, span, blocks);
}

EFI_STATUS FatDisk::read(UINT64 offset, VOID *buffer, UINTN size) const {
  return transfer(offset, static_cast<UINT8 *>(buffer), nullptr, size);
}

EFI_STATUS FatDisk::write(UINT64 offset, const VOID *buffer, UINTN size) {
  return transfer(offset, nullptr, static_cast<const UINT8 *>(buffer), size);
}

EFI_STATUS FatDisk::zero(UINT64 offset, UINTN size) {
  FatBuffer zeros;
  if (!zeros.resize(*platform_, size < kLargestZeroing ? size : kLargestZeroing)) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN done = 0; done < size;) {
    UINTN piece = size - done < zeros.size() ? size - done : zeros.size();
    if (EFI_STATUS status = write(offset + done, zeros.bytes(), piece); EFI_ERROR(status)) {
      return status;
    }
    done += piece;
  }
  return EFI_SUCCESS;
}

}  // namespace FatCore
