// What the FAT code stands on besides the blocks: memory and the clock, given by its host (hostfw's
// process or the firmware's boot and runtime services), and the small containers built on that memory.
#pragma once

#include <Uefi.h>
#include <Library/BaseMemoryLib.h>

namespace FatCore {

struct FatPlatform {
  VOID *(*allocate)(UINTN size);  // nullptr when there is none
  VOID (*free)(VOID *buffer);
  EFI_TIME (*now)();  // the stamp new and changed entries get, in any valid time zone
  // A count that moves whenever someone else may have written the volumes (the firmware writes its own
  // files with its own FAT code), so that the table kept between operations is read again; nullptr where
  // nobody else writes them.
  UINT64 (*outsideWrites)();
};

// Zeroed bytes of pool memory, freed with their owner.
class FatBuffer {
 public:
  FatBuffer() = default;
  FatBuffer(const FatBuffer &) = delete;
  FatBuffer &operator=(const FatBuffer &) = delete;
  ~FatBuffer() { release(); }

  // Replaces the contents with `size` zero bytes; false without memory.
  [[nodiscard]] bool resize(const FatPlatform &platform, UINTN size);
  // The same without the zeroing, for a buffer that is filled before it is read.
  [[nodiscard]] bool allocate(const FatPlatform &platform, UINTN size);
  void release();
  void swap(FatBuffer &other);
  UINT8 *bytes() const { return bytes_; }
  UINTN size() const { return size_; }

 private:
  const FatPlatform *platform_ = nullptr;
  UINT8 *bytes_ = nullptr;
  UINTN size_ = 0;
};

// A growable array of trivially copyable items in pool memory.
template <typename T>
class FatArray {
 public:
  FatArray() = default;
  FatArray(const FatArray &) = delete;
  FatArray &operator=(const FatArray &) = delete;

  UINTN count() const { return count_; }
  bool empty() const { return count_ == 0; }
  T &operator[](UINTN index) { return items()[index]; }
  const T &operator[](UINTN index) const { return items()[index]; }
  const T &back() const { return items()[count_ - 1]; }
  const T *begin() const { return items(); }
  const T *end() const { return items() + count_; }
  void clear() { count_ = 0; }
  void pop() { --count_; }
  void swap(FatArray &other) {
    store_.swap(other.store_);
    UINTN count = count_;
    count_ = other.count_;
    other.count_ = count;
  }

  [[nodiscard]] bool append(const FatPlatform &platform, const T &item) {
    if ((count_ + 1) * sizeof(T) > store_.size()) {
      FatBuffer grown;
      if (!grown.allocate(platform, (count_ < 8 ? 8 : 2 * count_) * sizeof(T))) {
        return false;
      }
      CopyMem(grown.bytes(), store_.bytes(), count_ * sizeof(T));
      store_.swap(grown);
    }
    items()[count_++] = item;
    return true;
  }

 private:
  T *items() const { return reinterpret_cast<T *>(store_.bytes()); }

  FatBuffer store_;
  UINTN count_ = 0;
};

}  // namespace FatCore
