// The packet buffers over the fake machine's pool, whose live list shows every leak.
#include <Library/NetLib.h>

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "FakeMachine.h"

namespace {

// Counts how often the library gives caller memory back. It is shared by the tests, so the
// fixture's constructor sets it to zero.
int mExtFrees = 0;
VOID EFIAPI CountExtFree(VOID *) {
  mExtFrees++;
}

// RFC 1071 as written there: 16-bit big-endian words, the odd byte padded with zero, folded.
UINT16 ReferenceChecksum(const std::vector<UINT8> &Data) {
  UINT32 Sum = 0;
  // Bytes 1, 2, 3 add up as 0x0102 + 0x0300 = 0x0402: the missing partner of an odd last byte
  // counts as a zero low byte.
  for (size_t Index = 0; Index < Data.size(); Index += 2) {
    Sum += UINT32(Data[Index]) << 8 | (Index + 1 < Data.size() ? Data[Index + 1] : 0);
  }
  // One fold can carry again, so this loops: 0x1FFFF becomes 0x10000 and then 1.
  while (Sum >> 16) {
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  // The sum is returned without the final complement, which is also the form the library's result
  // is compared in.
  return UINT16(Sum);
}

// Packets made by Windows point into Data without copying it, so Data must not be resized while
// such a packet is in use. Every test has to free its packets before it ends, because the
// destructor fails on anything left in the pool.
class NetBuffer : public testing::Test {
 protected:
  NetBuffer() {
    FakeMachine::Get().Reset();
    mExtFrees = 0;
  }
  ~NetBuffer() override { EXPECT_TRUE(FakeMachine::Get().Live.empty()) << "pool leaked"; }

  // A packet with one window per size, over caller memory filled with 0, 1, 2, ...
  NET_PACKET *Windows(const std::vector<UINT32> &Sizes) {
    UINT32 Total = std::accumulate(Sizes.begin(), Sizes.end(), 0u);
    // Resizing may move the bytes and leave older packets with dangling pointers, so a test frees
    // its previous packet before calling this again.
    Data.resize(Total);
    std::iota(Data.begin(), Data.end(), UINT8(0));
    Spans.clear();
    UINT8 *Cursor = Data.data();
    for (UINT32 Size : Sizes) {
      Spans.push_back({Size, Cursor});
      Cursor += Size;
    }
    // With no head room and no header length requested nothing is gathered, so the packet gets
    // exactly one window per size, empty ones included.
    return NetBufferFromFragments(Spans.data(), UINT32(Spans.size()), 0, 0, CountExtFree, nullptr);
  }

  // Windows emptied by a trim stay in the packet with size 0, so they show up in this list too.
  static std::vector<UINT32> SizesOf(const NET_PACKET *Nbuf) {
    std::vector<UINT32> Sizes;
    for (UINT32 Index = 0; Index < Nbuf->BlockOpNum; Index++) {
      Sizes.push_back(Nbuf->BlockOp[Index].Size);
    }
    return Sizes;
  }

  static std::vector<UINT8> Bytes(NET_PACKET *Nbuf) {
    std::vector<UINT8> Out(Nbuf->TotalSize);
    // An empty packet is not copied, since the data pointer of an empty vector may be null.
    if (!Out.empty()) {
      EXPECT_EQ(NetBufferCopy(Nbuf, 0, Nbuf->TotalSize, Out.data()), Nbuf->TotalSize);
    }
    return Out;
  }

  std::vector<UINT8> Data;
  std::vector<NET_DATA_SPAN> Spans;
};

TEST_F(NetBuffer, TrimRemovesAcrossWindowsAndSkipsEmptyOnes) {
  struct Case {
    // Trimming 6 from the tail takes all 5 bytes of the last window, passes the empty one and
    // takes 1 from the first, leaving {2, 0, 0}. A length beyond the 8 bytes removes only what is
    // there.
    UINT32 Len;
    BOOLEAN FromHead;
    UINT32 Removed;
    std::vector<UINT32> Left;
  } Cases[] = {
      {4, TRUE, 4, {0, 0, 4}},   {3, TRUE, 3, {0, 0, 5}},    {6, FALSE, 6, {2, 0, 0}},
      {100, TRUE, 8, {0, 0, 0}}, {100, FALSE, 8, {0, 0, 0}}, {0, TRUE, 0, {3, 0, 5}},
  };
  for (const Case &C : Cases) {
    NET_PACKET *Nbuf = Windows({3, 0, 5});
    EXPECT_EQ(NetBufferTrim(Nbuf, C.Len, C.FromHead), C.Removed) << C.Len;
    EXPECT_EQ(SizesOf(Nbuf), C.Left) << C.Len;
    EXPECT_EQ(Nbuf->TotalSize, 8 - C.Removed);
    if (C.FromHead && Nbuf->TotalSize != 0) {
      // Each byte holds its own offset, so the first byte left after a head trim equals the number
      // removed.
      EXPECT_EQ(*NetBufferBytePointer(Nbuf, 0, nullptr), C.Removed);
    }
    NetBufferFree(Nbuf);
  }
  // Each of the six rows freed one packet, and each free ran the callback once.
  EXPECT_EQ(mExtFrees, 6);
}

TEST_F(NetBuffer, CopyStopsAtTheEnd) {
  NET_PACKET *Nbuf = Windows({3, 0, 5});
  UINT8 Out[16] = {};
  EXPECT_EQ(NetBufferCopy(Nbuf, 8, 4, Out), 0u);
  EXPECT_EQ(NetBufferCopy(Nbuf, 2, 0, Out), 0u);
  // The request for 100 bytes is cut to the 6 that follow offset 2.
  EXPECT_EQ(NetBufferCopy(Nbuf, 2, 100, Out), 6u);
  EXPECT_EQ(std::vector<UINT8>(Out, Out + 6), (std::vector<UINT8>{2, 3, 4, 5, 6, 7}));
  UINT32 Index = 9;
  EXPECT_EQ(*NetBufferBytePointer(Nbuf, 3, &Index), 3);
  // Byte 3 is the first one after the 3-byte window, so the lookup passes the empty window 1 and
  // reports window 2.
  EXPECT_EQ(Index, 2u);
  EXPECT_EQ(NetBufferBytePointer(Nbuf, 8, nullptr), nullptr);
  NetBufferFree(Nbuf);
}

TEST_F(NetBuffer, FromFragmentsGathersTheHeaderAndRestoresTheCallersTable) {
  // This packet serves only to fill Data and Spans. Freeing it already runs the callback once,
  // which is why the count further down is 2.
  NET_PACKET *Nbuf = Windows({10, 10, 40});
  NetBufferFree(Nbuf);
  const std::vector<NET_DATA_SPAN> Before = Spans;
  Nbuf = NetBufferFromFragments(Spans.data(), 3, 8, 14, CountExtFree, nullptr);
  ASSERT_NE(Nbuf, nullptr);
  // The 14 header bytes take the whole first fragment and 4 bytes of the second, which leaves 6 of
  // it; the third is untouched.
  EXPECT_EQ(SizesOf(Nbuf), (std::vector<UINT32>{14, 6, 40}));
  EXPECT_EQ(NetHeadRoom(Nbuf->BlockOp[0]), 8u);
  EXPECT_EQ(Nbuf->Vector->Flags, NET_BLOCK_SET_FIRST_OWNED);
  // The vector's length counts the head room as well: 8 + 14 + 6 + 40 = 68.
  EXPECT_EQ(Nbuf->Vector->Len, 68u);
  EXPECT_EQ(Bytes(Nbuf), Data);
  // The second fragment was split for the packet, yet the caller's entry must again show its full
  // length and start, or a second use of the table would miss 4 bytes.
  EXPECT_EQ(Spans[1].Len, 10u);
  EXPECT_EQ(Spans[1].Bulk, Before[1].Bulk);
  NetBufferFree(Nbuf);
  EXPECT_EQ(mExtFrees, 2);

  // One fragment is never gathered, however short.
  Nbuf = NetBufferFromFragments(Spans.data(), 1, 0, 14, CountExtFree, nullptr);
  EXPECT_EQ(SizesOf(Nbuf), (std::vector<UINT32>{10}));
  EXPECT_EQ(Nbuf->Vector->Flags, 0u);
  NetBufferFree(Nbuf);

  // Out of pool after the gathering block: NULL, and the table as it was.
  FakeMachine::Get().AllocationsBeforeFailure = 1;
  EXPECT_EQ(NetBufferFromFragments(Spans.data(), 3, 0, 14, CountExtFree, nullptr), nullptr);
  FakeMachine::Get().FailAllocations = false;
  EXPECT_EQ(Spans[1].Len, 10u);
  EXPECT_EQ(Spans[1].Bulk, Before[1].Bulk);
}

TEST_F(NetBuffer, ChecksumOverWindowsAgreesWithTheReference) {
  NET_PACKET *Nbuf = Windows({3, 5});
  // The first window has an odd length, so the second starts in the middle of a 16-bit word and
  // its bytes change places in the sum. The result must still equal that over the 8 bytes in one
  // piece.
  EXPECT_EQ(NetBufferChecksum(Nbuf), NetBlockChecksum(Data.data(), 8));
  NetBufferFree(Nbuf);

  // The fixed seed gives the same rounds in every run, so a failing round number can be
  // reproduced. Each round has one to five windows of 0 to 8 bytes.
  std::mt19937 Random(11);
  for (int Round = 0; Round < 200; Round++) {
    std::vector<UINT32> Sizes(1 + Random() % 5);
    for (UINT32 &Size : Sizes) {
      Size = Random() % 9;
    }
    Nbuf = Windows(Sizes);
    // Writing Data after the packet is built works because its windows point at these very bytes.
    for (UINT8 &Byte : Data) {
      Byte = UINT8(Random());
    }
    // The sum is in the data's byte order: stored into memory it reads as the big-endian reference.
    const UINT16 Sum = NetBufferChecksum(Nbuf);
    UINT8 Stored[2];
    __builtin_memcpy(Stored, &Sum, 2);
    EXPECT_EQ(UINT16(Stored[0] << 8 | Stored[1]), ReferenceChecksum(Data)) << Round;
    NetBufferFree(Nbuf);
  }
  // The carry out of the top is added back in: 0x10000 folds to 1.
  EXPECT_EQ(NetChecksumAdd(0xFFFF, 0x0001), 0x0001);
}

TEST_F(NetBuffer, AllocSpaceAtTheHeadStepsBackOneWindowAtMost) {
  NET_PACKET *Source = Windows({30});
  NET_PACKET *Fragment = NetBufferGetFragment(Source, 5, 10, 20);
  ASSERT_NE(Fragment, nullptr);
  // The fragment's data window has no room of its own; the head-room window before it has 20 bytes.
  EXPECT_EQ(NetBufferAllocSpace(Fragment, 21, TRUE), nullptr);
  // The refused request must leave both windows as they were: an empty one for the head room and
  // the 10 bytes of data.
  EXPECT_EQ(SizesOf(Fragment), (std::vector<UINT32>{0, 10}));
  UINT8 *Header = NetBufferAllocSpace(Fragment, 20, TRUE);
  ASSERT_NE(Header, nullptr);
  EXPECT_EQ(Header, Fragment->BlockOp[0].BlockHead);
  EXPECT_EQ(Fragment->TotalSize, 30u);
  EXPECT_EQ(NetBufferAllocSpace(Fragment, 1, TRUE), nullptr);
  // Nor does it claim the source's bytes behind its data.
  EXPECT_EQ(NetBufferAllocSpace(Fragment, 1, FALSE), nullptr);
  NetBufferFree(Fragment);
  NetBufferFree(Source);

  NET_PACKET *Nbuf = NetBufferAllocate(100);
  NetBufferReserveHead(Nbuf, 30);
  // Reserving 30 of the 100 bytes leaves 70 at the tail, and taking them all makes the next single
  // byte fail.
  EXPECT_EQ(NetBufferAllocSpace(Nbuf, 70, FALSE), Nbuf->BlockOp[0].BlockHead + 30);
  EXPECT_EQ(NetBufferAllocSpace(Nbuf, 1, FALSE), nullptr);
  EXPECT_EQ(NetBufferAllocSpace(Nbuf, 31, TRUE), nullptr);
  // The failed request for 31 bytes took nothing, so the full 30 bytes of head room are still
  // there and reach back to the start of the block.
  EXPECT_EQ(NetBufferAllocSpace(Nbuf, 30, TRUE), Nbuf->BlockOp[0].BlockHead);
  EXPECT_EQ(Nbuf->TotalSize, 100u);
  NetBufferFree(Nbuf);
}

TEST_F(NetBuffer, FragmentTableSkipsEmptyWindowsAndRefusesAShortArray) {
  NET_PACKET *Nbuf = Windows({3, 0, 5, 0});
  NET_DATA_SPAN Table[2] = {};
  // Count goes in as the array's capacity and comes out as the number of entries used. Two windows
  // hold data, so 1 is too small and 2 is enough.
  UINT32 Count = 1;
  EXPECT_EQ(NetBufferBuildFragmentTable(Nbuf, Table, &Count), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Count, 1u);
  Count = 2;
  EXPECT_EQ(NetBufferBuildFragmentTable(Nbuf, Table, &Count), EFI_SUCCESS);
  EXPECT_EQ(Count, 2u);
  EXPECT_EQ(Table[1].Len, 5u);
  EXPECT_EQ(Table[1].Bulk, Data.data() + 3);
  NetBufferFree(Nbuf);
}

TEST_F(NetBuffer, FragmentsShowTheirRangeAndOutliveTheirSource) {
  NET_PACKET *Source = Windows({4, 0, 6, 10});
  struct Case {
    // The row with offset 1 and length 0xFFFFFFFF adds up to 0 in 32 bits, so a range check that
    // simply adds the two would let it pass. An empty range is refused as well.
    UINT32 Offset, Len;
    bool Made;
  } Cases[] = {{0, 20, true}, {2, 3, true},    {5, 15, true},          {19, 1, true}, {3, 8, true},
               {0, 0, false}, {10, 11, false}, {1, 0xFFFFFFFF, false}, {20, 1, false}};
  for (const Case &C : Cases) {
    NET_PACKET *Fragment = NetBufferGetFragment(Source, C.Offset, C.Len, 0);
    EXPECT_EQ(Fragment != nullptr, C.Made) << C.Offset << "+" << C.Len;
    if (Fragment != nullptr) {
      EXPECT_EQ(Bytes(Fragment), std::vector<UINT8>(Data.begin() + C.Offset, Data.begin() + C.Offset + C.Len));
      NetBufferFree(Fragment);
    }
  }
  NET_PACKET *Fragment = NetBufferGetFragment(Source, 3, 8, 14);
  NET_PACKET *Clone = NetBufferClone(Source);
  NetBufferFree(Clone);
  EXPECT_EQ(Bytes(Source), Data);
  NetBufferFree(Source);
  // The source is gone but the fragment still refers to the caller's memory, so the callback has
  // to wait for the last user.
  EXPECT_EQ(mExtFrees, 0);
  EXPECT_EQ(Bytes(Fragment), std::vector<UINT8>(Data.begin() + 3, Data.begin() + 11));
  // The duplicate holds its own copy of the bytes. Freeing the fragment therefore releases the
  // caller's memory and runs the callback, while the duplicate stays readable.
  NET_PACKET *Duplicate = NetBufferDuplicate(Fragment, 6);
  NetBufferFree(Fragment);
  EXPECT_EQ(mExtFrees, 1);
  EXPECT_EQ(NetHeadRoom(Duplicate->BlockOp[0]), 6u);
  EXPECT_EQ(Bytes(Duplicate), std::vector<UINT8>(Data.begin() + 3, Data.begin() + 11));
  NetBufferFree(Duplicate);
}

TEST_F(NetBuffer, OutOfPoolLeavesNothingAllocated) {
  NET_PACKET *Source = NetBufferAllocate(64);
  // All 64 bytes are claimed as data first, since a fragment can only cover bytes the packet
  // holds.
  NetBufferAllocSpace(Source, 64, FALSE);
  // Record, vector, then the block: a failure at each step frees the earlier ones.
  for (int Successes = 0; Successes < 3; Successes++) {
    FakeMachine::Get().AllocationsBeforeFailure = Successes;
    EXPECT_EQ(NetBufferAllocate(64), nullptr);
    // The first call used up the countdown, so it is set again to make the second fail at the same
    // step.
    FakeMachine::Get().AllocationsBeforeFailure = Successes;
    EXPECT_EQ(NetBufferGetFragment(Source, 0, 10, 8), nullptr);
    FakeMachine::Get().FailAllocations = false;
  }
  // A fragment shares the source's vector, so each failed attempt must give back the reference it
  // took; a count above 1 would keep the block alive after the free below.
  EXPECT_EQ(Source->Vector->RefCnt, 1);
  NetBufferFree(Source);

  // Nothing gathered, so nothing of the library's to give back either.
  UINT8 Frame[20] = {};
  NET_DATA_SPAN Span = {sizeof(Frame), Frame};
  FakeMachine::Get().FailAllocations = true;
  EXPECT_EQ(NetBufferFromFragments(&Span, 1, 0, 60, CountExtFree, nullptr), nullptr);
  FakeMachine::Get().FailAllocations = false;
  // When no packet is made the caller still owns its memory, so the callback must not run.
  EXPECT_EQ(mExtFrees, 0);
}

TEST_F(NetBuffer, FreeingSkippingTheCallbackFreesOnlyTheLibrarysBlock) {
  NET_PACKET *Nbuf = Windows({10, 10, 40});
  NetBufferFree(Nbuf);
  Nbuf = NetBufferFromFragments(Spans.data(), 3, 0, 14, CountExtFree, nullptr);
  NetBufferFreeSkipCallback(Nbuf);
  // The one call comes from freeing the first packet. The second free skips the callback but still
  // has to release the gathered header block, or the fixture reports a leak.
  EXPECT_EQ(mExtFrees, 1);
}

}  // namespace
