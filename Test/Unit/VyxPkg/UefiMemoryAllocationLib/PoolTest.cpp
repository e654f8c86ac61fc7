/*
 * Checks the pool helpers against FakeMachine, whose Live collection tells which blocks are still
 * allocated. The tests follow blocks through copying, shrinking, growing and failed allocation,
 * and then provoke the assertions for wrong use.
 */
#include <Library/MemoryAllocationLib.h>

#include <gtest/gtest.h>

#include <cstring>

#include "AssertionCapture.h"
#include "FakeMachine.h"

namespace {

class Pool : public ::testing::Test {
 protected:
  void SetUp() override { Machine.Reset(); }
  FakeMachine &Machine = FakeMachine::Get();
};

TEST_F(Pool, ReallocKeepsTheStartAndZeroesTheRest) {
  const UINT8 Start[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  auto *Eight = static_cast<UINT8 *>(PoolAllocCopy(8, Start));
  ASSERT_NE(Eight, nullptr);
  // The arguments are old size, new size and block. Shrinking also moves the data to a new block
  // and frees the old one, so Eight must not be used afterwards.
  auto *Four = static_cast<UINT8 *>(PoolRealloc(8, 4, Eight));
  ASSERT_NE(Four, nullptr);
  EXPECT_EQ(std::memcmp(Four, Start, 4), 0);
  EXPECT_EQ(Machine.Live.count(Eight), 0u);
  // Only the four bytes named as the old size are carried over; 5 to 8 were lost in the shrink and
  // come back as zeroes.
  auto *Grown = static_cast<UINT8 *>(PoolRealloc(4, 8, Four));
  ASSERT_NE(Grown, nullptr);
  const UINT8 Expected[8] = {1, 2, 3, 4, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(Grown, Expected, 8), 0);
  Machine.FailAllocations = true;
  // When growing fails, the old block stays allocated and unchanged, so the caller still owns it
  // and must free it.
  EXPECT_EQ(PoolRealloc(8, 16, Grown), nullptr);
  EXPECT_EQ(Machine.Live.count(Grown), 1u);
  EXPECT_EQ(std::memcmp(Grown, Expected, 8), 0);
  EXPECT_EQ(PoolAllocZero(4), nullptr);
  EXPECT_EQ(PoolAllocBootData(4), nullptr);
  Machine.FailAllocations = false;
  PoolFree(Grown);
  EXPECT_TRUE(Machine.Live.empty());
}

TEST_F(Pool, ZeroedAndFromNothing) {
  auto *Zeroed = static_cast<UINT8 *>(PoolAllocZero(32));
  ASSERT_NE(Zeroed, nullptr);
  for (UINTN Index = 0; Index < 32; Index++) {
    EXPECT_EQ(Zeroed[Index], 0);
  }
  // With no old block, reallocation acts as a zeroed allocation.
  auto *Fresh = static_cast<UINT8 *>(PoolRealloc(0, 3, nullptr));
  ASSERT_NE(Fresh, nullptr);
  EXPECT_EQ(Fresh[2], 0);
  PoolFree(Zeroed);
  PoolFree(Fresh);
}

TEST_F(Pool, ABadFreeIsAStatusAssertion) {
  UINT8 NotFromPool[4];
  AssertionCapture Capture;
  PoolFree(NotFromPool);
  ASSERT_EQ(Capture.Reports.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
  // the message stays open.
  EXPECT_EQ(Capture.Reports[0].rfind("\r\nASSERT_EFI_ERROR (Status = Invalid Parameter)\r\nASSERT [UnitTest] ", 0), 0u);
  EXPECT_EQ(Capture.Expressions(), std::vector<std::string>{"!EFI_ERROR (Status)"});
  // Copying four bytes from null breaks a precondition, and the assertion leaves the call instead
  // of letting the copy run.
  EXPECT_ASSERTION_UNWINDS(PoolAllocCopy(4, nullptr), "Buffer != ((void *) 0)");
}

}  // namespace
