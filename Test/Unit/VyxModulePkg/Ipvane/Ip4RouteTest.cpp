// Route tables: longest prefix first, the cache and its purging, chained tables.
#include <gtest/gtest.h>

#include "FakeMachine.h"
#include "Ip4Route.h"

namespace {

// Exercises route lookup, deletion and caching on tables built from dotted addresses, which Ip
// packs with the first byte highest. A lookup returns a cache entry with a reference that the
// caller must free; NextHop does this and returns just the hop, with 0 for no route. The fixture
// makes one table for each test and checks after releasing it that the pool is empty, so an entry
// kept by mistake shows as a leak.
constexpr IP4_ADDR Ip(UINT8 A, UINT8 B, UINT8 C, UINT8 D) {
  return IP4_ADDR(A) << 24 | IP4_ADDR(B) << 16 | IP4_ADDR(C) << 8 | D;
}

class Ip4Routes : public testing::Test {
 protected:
  Ip4Routes() {
    FakeMachine::Get().Reset();
    Table = Ip4NewRouteTable();
  }
  ~Ip4Routes() override {
    Ip4ReleaseRouteTable(Table);
    EXPECT_TRUE(FakeMachine::Get().Live.empty()) << "pool leaked";
  }
  IP4_ADDR NextHop(IP4_ROUTES *Routes, IP4_ADDR Dest, IP4_ADDR Src = Ip(10, 0, 0, 5)) {
    IP4_ROUTE_CACHE_ITEM *Item = Ip4RouteLookup(Routes, Dest, Src);
    if (Item == nullptr) {
      return 0;
    }
    // Read before the entry is released, since the release may free it.
    const IP4_ADDR Hop = Item->NextHop;
    Ip4FreeRouteCacheEntry(Item);
    return Hop;
  }
  IP4_ROUTES *Table;
};

TEST_F(Ip4Routes, TheLongestPrefixWinsAndDirectRoutesGoStraightThere) {
  ASSERT_EQ(Ip4RouteAdd(Table, Ip(10, 0, 0, 0), Ip(255, 0, 0, 0), Ip(10, 0, 0, 1)), EFI_SUCCESS);
  ASSERT_EQ(Ip4RouteAdd(Table, Ip(10, 1, 0, 0), Ip(255, 255, 0, 0), 0), EFI_SUCCESS);
  EXPECT_EQ(NextHop(Table, Ip(10, 1, 2, 3)), Ip(10, 1, 2, 3));
  EXPECT_EQ(NextHop(Table, Ip(10, 2, 0, 1)), Ip(10, 0, 0, 1));
  EXPECT_EQ(NextHop(Table, Ip(11, 0, 0, 1)), 0u);
  EXPECT_EQ(Table->TotalNum, 2u);
}

TEST_F(Ip4Routes, ARepeatedLookupHitsTheCacheUntilItsRouteGoes) {
  Ip4RouteAdd(Table, Ip(10, 0, 0, 0), Ip(255, 0, 0, 0), Ip(10, 0, 0, 1));
  Ip4RouteAdd(Table, Ip(10, 1, 0, 0), Ip(255, 255, 0, 0), Ip(10, 1, 0, 1));
  IP4_ROUTE_CACHE_ITEM *First = Ip4RouteLookup(Table, Ip(10, 1, 2, 3), Ip(10, 0, 0, 5));
  IP4_ROUTE_CACHE_ITEM *Second = Ip4RouteLookup(Table, Ip(10, 1, 2, 3), Ip(10, 0, 0, 5));
  EXPECT_EQ(First, Second);
  // One reference is the cache's own and two belong to the lookups above.
  EXPECT_EQ(First->RefCnt, 3);
  Ip4FreeRouteCacheEntry(First);
  Ip4FreeRouteCacheEntry(Second);
  EXPECT_EQ(Ip4RouteDelete(Table, Ip(10, 1, 0, 0), Ip(255, 255, 0, 0), Ip(10, 1, 0, 1)), EFI_SUCCESS);
  // Looks in the cache alone, so it shows that deleting the route purged the entry made from it.
  EXPECT_EQ(Ip4RouteCacheLookup(Table, Ip(10, 1, 2, 3), Ip(10, 0, 0, 5)), nullptr);
  EXPECT_EQ(NextHop(Table, Ip(10, 1, 2, 3)), Ip(10, 0, 0, 1));
  EXPECT_EQ(Ip4RouteDelete(Table, Ip(10, 1, 0, 0), Ip(255, 255, 0, 0), Ip(10, 1, 0, 1)), EFI_NOT_FOUND);
}

TEST_F(Ip4Routes, TheSameRouteTwiceIsRefusedAnotherGatewayIsASecondRoute) {
  EXPECT_EQ(Ip4RouteAdd(Table, 0, 0, Ip(10, 0, 0, 1)), EFI_SUCCESS);
  EXPECT_EQ(Ip4RouteAdd(Table, 0, 0, Ip(10, 0, 0, 1)), EFI_ACCESS_DENIED);
  EXPECT_EQ(Ip4RouteAdd(Table, 0, 0, Ip(10, 0, 0, 9)), EFI_SUCCESS);
  EXPECT_EQ(Table->TotalNum, 2u);
}

TEST_F(Ip4Routes, ABucketKeepsItsMostRecentlyUsedEntries) {
  Ip4RouteAdd(Table, 0, 0, Ip(10, 0, 0, 1));
  // Destinations 31 apart with one source share a bucket.
  for (UINT32 N = 0; N <= IP4_ROUTE_CACHE_MAX; N++) {
    // The loop makes IP4_ROUTE_CACHE_MAX + 1 entries, one more than a bucket keeps, so the oldest,
    // N = 0, is pushed out.
    EXPECT_NE(NextHop(Table, Ip(20, 0, 0, 0) + 31 * N, 0), 0u);
  }
  EXPECT_EQ(Ip4RouteCacheLookup(Table, Ip(20, 0, 0, 0), 0), nullptr);
  IP4_ROUTE_CACHE_ITEM *Kept = Ip4RouteCacheLookup(Table, Ip(20, 0, 0, 0) + 31, 0);
  ASSERT_NE(Kept, nullptr);
  Ip4FreeRouteCacheEntry(Kept);
}

TEST_F(Ip4Routes, AChildTableFallsBackToTheTableBehindIt) {
  Ip4RouteAdd(Table, 0, 0, Ip(10, 0, 0, 1));
  IP4_ROUTES *Child = Ip4NewRouteTable();
  Child->Next = Table;
  Ip4RouteAdd(Child, Ip(192, 168, 0, 0), Ip(255, 255, 255, 0), 0);
  EXPECT_EQ(NextHop(Child, Ip(192, 168, 0, 7)), Ip(192, 168, 0, 7));
  EXPECT_EQ(NextHop(Child, Ip(8, 8, 8, 8)), Ip(10, 0, 0, 1));
  // Goes before the fixture releases Table, which Child still points to.
  Ip4ReleaseRouteTable(Child);
}

}  // namespace
