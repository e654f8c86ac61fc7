// The pool's address set against std::set over many random inserts and erases: erasing from the middle of
// a probe run (and across the end of the array) must never lose a later entry of the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "Core/AddressSet.h"

namespace {

const void *Address(std::uint64_t index) {
  return reinterpret_cast<const void *>(std::uintptr_t(0x10000 + index * 16));
}

TEST(AddressSet, AgreesWithAReferenceSetThroughGrowthAndErasure) {
  hostfw::AddressSet set;
  std::set<const void *> reference;
  std::mt19937_64 random(25);
  // A small range of addresses keeps the set crowded, so most erases land inside probe runs.
  for (int step = 0; step < 200000; ++step) {
    const void *address = Address(random() % 3000);
    if (random() % 3 == 0) {
      ASSERT_EQ(set.Erase(address), reference.erase(address) == 1) << step;
    } else {
      set.Insert(address);
      reference.insert(address);
    }
    ASSERT_EQ(set.Size(), reference.size()) << step;
    const void *probe = Address(random() % 3000);
    ASSERT_EQ(set.Contains(probe), reference.count(probe) == 1) << step;
  }
  std::set<const void *> visited;
  set.ForEach([&](const void *address) { visited.insert(address); });
  EXPECT_EQ(visited, reference);
}

TEST(AddressSet, EmptyAndUnknownAddresses) {
  hostfw::AddressSet set;
  EXPECT_FALSE(set.Contains(Address(1)));
  EXPECT_FALSE(set.Erase(Address(1)));
  EXPECT_FALSE(set.Contains(nullptr));
  set.Insert(Address(1));
  set.Insert(Address(1));
  EXPECT_EQ(set.Size(), 1u);
  EXPECT_FALSE(set.Erase(Address(2)));
  EXPECT_FALSE(set.Erase(nullptr));
  EXPECT_TRUE(set.Erase(Address(1)));
  EXPECT_FALSE(set.Erase(Address(1)));
  EXPECT_EQ(set.Size(), 0u);
}

}  // namespace
