/*
 * Serves requests of up to 512 bytes from per-class free lists, carving a new block from the
 * current chunk when the list is empty, and larger ones straight from malloc. The class stored in
 * the header before each block tells Free which way the block came, so Free needs no size.
 */
#include "Core/BlockHeap.h"

#include <sanitizer/asan_interface.h>

#include <cstdlib>

// The heap's own header reads and writes touch poisoned bytes on purpose.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYX_HEAP_UNSANITIZED __attribute__((no_sanitize("address")))
#endif
#endif
#ifndef VYX_HEAP_UNSANITIZED
#define VYX_HEAP_UNSANITIZED
#endif

namespace hostfw {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

}  // namespace

// Sits before each block; its size keeps the block 16-byte aligned. Poisoned under AddressSanitizer, so the
// heap alone reads and writes it.
struct alignas(BlockHeap::kStep) BlockHeap::Header {
  std::size_t sizeClass;
  Header *nextFree;
};

BlockHeap::~BlockHeap() {
  for (void *chunk : chunks_) {
    ASAN_UNPOISON_MEMORY_REGION(chunk, kChunkSize);
    std::free(chunk);
  }
}

VYX_HEAP_UNSANITIZED BlockHeap::Header *BlockHeap::Carve(std::size_t sizeClass) {
  // With a 16-byte header, class 2 takes 16 + 2 * 16 = 48 bytes. A chunk's remainder shorter than
  // the stride is abandoned when a new chunk starts.
  const std::size_t stride = sizeof(Header) + sizeClass * kStep;
  if (carveNext_ == nullptr || std::size_t(carveEnd_ - carveNext_) < stride) {
    void *chunk = std::malloc(kChunkSize);
    if (chunk == nullptr) {
      return nullptr;
    }
    chunks_.push_back(chunk);
    ASAN_POISON_MEMORY_REGION(chunk, kChunkSize);
    carveNext_ = static_cast<unsigned char *>(chunk);
    carveEnd_ = carveNext_ + kChunkSize;
  }
  auto *header = reinterpret_cast<Header *>(carveNext_);
  carveNext_ += stride;
  header->sizeClass = sizeClass;
  return header;
}

VYX_HEAP_UNSANITIZED void *BlockHeap::AllocateSmall(std::size_t sizeClass) {
  // A reused header still holds its class, so only the list head has to move.
  Header *header = freeLists_[sizeClass];
  if (header != nullptr) {
    freeLists_[sizeClass] = header->nextFree;
  } else {
    header = Carve(sizeClass);
    if (header == nullptr) {
      return nullptr;
    }
  }
  return header + 1;
}

void *BlockHeap::Allocate(std::size_t size) {
  if (size == 0) {
    size = 1;
  }
  void *block = nullptr;
  if (size <= kLargestSmall) {
    // Rounds up to whole steps: 16 bytes give class 1, 17 give (17 + 15) / 16 = 2, and 512 give
    // class 32.
    block = AllocateSmall((size + kStep - 1) / kStep);
  } else {
    auto *header = static_cast<Header *>(std::malloc(sizeof(Header) + size));
    if (header != nullptr) {
      header->sizeClass = 0;
      ASAN_POISON_MEMORY_REGION(header, sizeof(Header));
      block = header + 1;
    }
  }
  if (block != nullptr) {
    // Only the requested bytes are opened: for 20 bytes in a class 2 block, the last 12 stay
    // poisoned.
    ASAN_UNPOISON_MEMORY_REGION(block, size);
  }
  return block;
}

VYX_HEAP_UNSANITIZED void BlockHeap::Free(void *block) {
  Header *header = static_cast<Header *>(block) - 1;
  const std::size_t sizeClass = header->sizeClass;
  if (sizeClass == 0) {
    ASAN_UNPOISON_MEMORY_REGION(header, sizeof(Header));
    std::free(header);
    return;
  }
  // The free-list link lives in the header, so the whole payload can stay poisoned until the block
  // is handed out again.
  ASAN_POISON_MEMORY_REGION(block, sizeClass * kStep);
  header->nextFree = freeLists_[sizeClass];
  freeLists_[sizeClass] = header;
}

}  // namespace hostfw
