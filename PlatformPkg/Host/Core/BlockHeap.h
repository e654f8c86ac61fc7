// The pool's storage. Small blocks come from size classes carved out of large host chunks and reused through
// free lists, since scripts allocate and free many short strings a line and the host's heap costs a few hundred
// instructions a pair. Under AddressSanitizer each block's unused tail and header are poisoned, so overruns are
// still seen. Callers check that a block is live before freeing it, and free the blocks above the classes
// that are left before the heap goes; the chunks go with the heap.
#pragma once

#include <cstddef>
#include <vector>

namespace hostfw {

class BlockHeap {
 public:
  BlockHeap() = default;
  ~BlockHeap();
  BlockHeap(const BlockHeap &) = delete;
  BlockHeap &operator=(const BlockHeap &) = delete;

  // A 16-byte aligned block of at least size bytes, or nullptr when the host has no memory.
  void *Allocate(std::size_t size);
  void Free(void *block);

  static constexpr std::size_t kStep = 16;
  static constexpr std::size_t kLargestSmall = 512;

 private:
  struct Header;
  static constexpr std::size_t kClasses = kLargestSmall / kStep + 1;  // class 0 marks a block of its own

  void *AllocateSmall(std::size_t sizeClass);
  Header *Carve(std::size_t sizeClass);

  Header *freeLists_[kClasses] = {};
  std::vector<void *> chunks_;
  unsigned char *carveNext_ = nullptr;
  unsigned char *carveEnd_ = nullptr;
};

}  // namespace hostfw
