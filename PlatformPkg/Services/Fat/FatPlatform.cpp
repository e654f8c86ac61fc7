/*
 * A buffer remembers the platform that its memory came from, so it can free itself without being
 * told.
 */
#include "Fat/FatPlatform.h"

namespace FatCore {

bool FatBuffer::resize(const FatPlatform &platform, UINTN size) {
  if (!allocate(platform, size)) {
    return false;
  }
  ZeroMem(bytes_, size);
  return true;
}

bool FatBuffer::allocate(const FatPlatform &platform, UINTN size) {
  // The old memory goes first, so a failed allocation leaves the buffer empty.
  release();
  // Asks for at least one byte, so nullptr means failure even for size 0.
  bytes_ = static_cast<UINT8 *>(platform.allocate(size == 0 ? 1 : size));
  if (bytes_ == nullptr) {
    return false;
  }
  platform_ = &platform;
  size_ = size;
  return true;
}

void FatBuffer::release() {
  if (bytes_ != nullptr) {
    platform_->free(bytes_);
  }
  bytes_ = nullptr;
  size_ = 0;
}

void FatBuffer::swap(FatBuffer &other) {
  const FatPlatform *platform = platform_;
  UINT8 *bytes = bytes_;
  UINTN size = size_;
  // The platform moves along with its bytes.
  platform_ = other.platform_;
  bytes_ = other.bytes_;
  size_ = other.size_;
  other.platform_ = platform;
  other.bytes_ = bytes;
  other.size_ = size;
}

}  // namespace FatCore
