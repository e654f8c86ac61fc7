// The key/value map: item recycling in batches and walks that drop items.
#include <Library/NetLib.h>

#include <gtest/gtest.h>

#include <vector>

#include "FakeMachine.h"

namespace {

// Each test starts from a reset machine and an empty map. The destructor destroys the map and then
// expects no live pool blocks, so every test here also checks for leaks, spare items included.
class NetMap : public testing::Test {
 protected:
  NetMap() {
    FakeMachine::Get().Reset();
    NetMapInitialize(&Map);
  }
  ~NetMap() override {
    NetMapDestroy(&Map);
    EXPECT_TRUE(FakeMachine::Get().Live.empty()) << "pool leaked";
  }
  static VOID *Key(UINTN N) { return reinterpret_cast<VOID *>(N); }
  NET_KEY_MAP Map;
};

// The counts hold only for a batch of 64. The first append allocates all 64 items, appends 2 to 64
// use up the spares, and the append of key 65 allocates a second batch, giving 128 live blocks.
TEST_F(NetMap, SpareItemsComeInBatchesAndAreReused) {
  auto &Live = FakeMachine::Get().Live;
  ASSERT_EQ(NetMapAppend(&Map, Key(1), nullptr), EFI_SUCCESS);
  EXPECT_EQ(Live.size(), NET_MAP_BATCH_SIZE);
  for (UINTN N = 2; N <= NET_MAP_BATCH_SIZE; N++) {
    ASSERT_EQ(NetMapAppend(&Map, Key(N), Key(N * 10)), EFI_SUCCESS);
  }
  EXPECT_EQ(Live.size(), NET_MAP_BATCH_SIZE);
  ASSERT_EQ(NetMapAppend(&Map, Key(65), nullptr), EFI_SUCCESS);
  EXPECT_EQ(Live.size(), 2 * NET_MAP_BATCH_SIZE);
  EXPECT_EQ(Map.Count, 65u);

  VOID *Value = nullptr;
  // Key 7 was stored with value 7 * 10, so the drop hands back 70. With key 1 taken from the
  // front, 65 - 2 leaves 63.
  EXPECT_EQ(NetMapDropItem(&Map, NetMapFindByKey(&Map, Key(7)), &Value), Key(7));
  EXPECT_EQ(Value, Key(70));
  EXPECT_EQ(NetMapFindByKey(&Map, Key(7)), nullptr);
  EXPECT_EQ(NetMapTakeFirst(&Map, nullptr), Key(1));
  EXPECT_EQ(Map.Count, 63u);
  EXPECT_FALSE(NetMapHasNoItems(&Map));
}

TEST_F(NetMap, AFailedFirstSpareIsAFailureALaterOneEndsTheBatch) {
  FakeMachine::Get().FailAllocations = true;
  EXPECT_EQ(NetMapAppend(&Map, Key(1), nullptr), EFI_OUT_OF_RESOURCES);
  EXPECT_TRUE(NetMapHasNoItems(&Map));
  FakeMachine::Get().FailAllocations = false;
  // Three allocations succeed and the fourth fails. The append still succeeds because one item is
  // enough for it; the other two stay as spares.
  FakeMachine::Get().AllocationsBeforeFailure = 3;
  EXPECT_EQ(NetMapAppend(&Map, Key(1), nullptr), EFI_SUCCESS);
  EXPECT_EQ(FakeMachine::Get().Live.size(), 3u);
  FakeMachine::Get().FailAllocations = false;
}

std::vector<UINTN> mVisited;

// The key is read before the drop, since the map may reuse a dropped item. A null Stop reads as 0,
// which no key in these tests equals, so that walk runs to the end.
EFI_STATUS EFIAPI DropEvenKeys(NET_KEY_MAP *Map, NET_KEY_MAP_ITEM *Item, VOID *Stop) {
  const UINTN N = reinterpret_cast<UINTN>(Item->Key);
  mVisited.push_back(N);
  if (N % 2 == 0) {
    NetMapDropItem(Map, Item, nullptr);
  }
  return N == reinterpret_cast<UINTN>(Stop) ? EFI_ABORTED : EFI_SUCCESS;
}

TEST_F(NetMap, AWalkMayDropTheItemItIsGivenAndEndsAtTheFirstError) {
  for (UINTN N = 1; N <= 6; N++) {
    NetMapAppend(&Map, Key(N), nullptr);
  }
  mVisited.clear();
  EXPECT_EQ(NetMapForEach(&Map, DropEvenKeys, nullptr), EFI_SUCCESS);
  EXPECT_EQ(mVisited, (std::vector<UINTN>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Map.Count, 3u);
  mVisited.clear();
  // The first walk left 1, 3 and 5. The error returned at 3 ends this one before 5 is visited.
  EXPECT_EQ(NetMapForEach(&Map, DropEvenKeys, Key(3)), EFI_ABORTED);
  EXPECT_EQ(mVisited, (std::vector<UINTN>{1, 3}));
}

TEST(NetList, LinkBeforePutsTheEntryAheadOfItsSuccessor) {
  EFI_LIST_ENTRY Head, A, B;
  InitListHead(&Head);
  InsertEntryAtTail(&Head, &A);
  // B goes between the head and A, so the forward order becomes Head, B, A.
  NetListLinkBefore(&A, &B);
  EXPECT_EQ(Head.ForwardLink, &B);
  EXPECT_EQ(B.ForwardLink, &A);
  EXPECT_EQ(A.BackLink, &B);
  EXPECT_TRUE(InternalBaseLibIsListValid(&Head));
}

}  // namespace
