// The pool's heap: blocks of every size class and above it are aligned, whole and apart while many are
// live, freed blocks come back, and in the sanitized build a write past a block's end is still caught.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>

#include "Core/BlockHeap.h"

namespace {

using hostfw::BlockHeap;

TEST(BlockHeap, LiveBlocksAreAlignedWholeAndApart) {
  BlockHeap heap;
  // Ordered by start address, so a new block has to be compared only with its two neighbours to
  // prove it overlaps none.
  std::map<std::uintptr_t, std::size_t> live;  // start to size
  std::mt19937_64 random(7);
  // Sizes sit on both sides of the 16-byte alignment and of the largest small class, where
  // rounding errors would show.
  const std::size_t sizes[] = {0, 1, 15, 16, 17, 100, BlockHeap::kLargestSmall, BlockHeap::kLargestSmall + 1, 70000};
  for (int step = 0; step < 20000; ++step) {
    if (!live.empty() && random() % 3 == 0) {
      auto victim = live.begin();
      std::advance(victim, random() % live.size());
      heap.Free(reinterpret_cast<void *>(victim->first));
      live.erase(victim);
      continue;
    }
    const std::size_t size = sizes[random() % std::size(sizes)];
    auto *block = static_cast<unsigned char *>(heap.Allocate(size));
    ASSERT_NE(block, nullptr);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    ASSERT_EQ(start % 16, 0u) << size;
    // Writing every requested byte lets the sanitized build notice a block shorter than asked for.
    std::memset(block, 0xA5, size);
    // The new block is not in the map yet, so this is the nearest live block at or above it, and
    // the one before is the nearest below.
    auto next = live.lower_bound(start);
    if (next != live.end()) {
      ASSERT_LE(start + size, next->first) << size;
    }
    if (next != live.begin()) {
      const auto previous = std::prev(next);
      ASSERT_LE(previous->first + previous->second, start) << size;
    }
    live.emplace(start, size);
  }
  for (const auto &[start, size] : live) {
    heap.Free(reinterpret_cast<void *>(start));
  }
}

TEST(BlockHeap, AFreedBlockIsHandedOutAgainForItsClass) {
  BlockHeap heap;
  void *first = heap.Allocate(40);
  heap.Free(first);
  // 33 and 40 bytes must fall in the same class, so the block just freed is the one returned.
  EXPECT_EQ(heap.Allocate(33), first);
  void *large = heap.Allocate(BlockHeap::kLargestSmall + 1);
  ASSERT_NE(large, nullptr);
  heap.Free(large);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The conditions are nested because a preprocessor without __has_feature could not parse it in a
// combined one.
#define VYX_TEST_ASAN 1
#endif
#endif

TEST(BlockHeapDeathTest, AWritePastABlocksEndIsCaught) {
#ifdef VYX_TEST_ASAN
  // 1 and 40 are not multiples of 16, so the guard must follow the requested size and not the
  // rounded one.
  const std::size_t sizes[] = {1, 16, 40, BlockHeap::kLargestSmall};
  for (std::size_t size : sizes) {
    EXPECT_DEATH(
        {
          BlockHeap heap;
          auto *block = static_cast<volatile unsigned char *>(heap.Allocate(size));
          block[size] = 1;
        },
        "AddressSanitizer")
        << size;
  }
  // A freed block must stay guarded although the heap keeps it for reuse.
  EXPECT_DEATH(
      {
        BlockHeap heap;
        auto *block = static_cast<volatile unsigned char *>(heap.Allocate(24));
        heap.Free(const_cast<unsigned char *>(block));
        block[0] = 1;
      },
      "AddressSanitizer");
#else
  GTEST_SKIP() << "built without AddressSanitizer";
#endif
}

}  // namespace
