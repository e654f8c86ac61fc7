// The receive side without the firmware: header checks, option rules and reassembly.
#include <gtest/gtest.h>

#include "FakeMachine.h"
#include "Ip4Header.h"
#include "Ip4Option.h"
#include "Ip4Packets.h"
#include "Ip4Reassembly.h"

namespace {

// Feeds built datagrams through the receive steps in their order: the header check, clipping to
// the payload, which also judges fragment fields and options, and reassembly in the fixture's
// table. Offer cuts a piece from a known payload, passes it through the first steps and hands it
// to the table, which keeps it until the datagram is whole. Each test starts with an empty table
// and pool.
class Ip4Input : public testing::Test {
 protected:
  Ip4Input() {
    FakeMachine::Get().Reset();
    Ip4InitAssembleTable(&Table);
  }
  ~Ip4Input() override {
    // The table is cleared first, so that fragments still held are not mistaken for leaks.
    Ip4ClearReassembly(&Table);
    EXPECT_EQ(Table.Count, 0u);
    EXPECT_TRUE(FakeMachine::Get().Live.empty()) << "pool leaked";
  }
  // Offered fragments of one datagram whose payload is Whole; returns the datagram once complete.
  NET_PACKET *Offer(const std::vector<UINT8> &Whole, UINT32 Start, UINT32 Len, bool More) {
    Datagram Piece;
    // The offset field counts units of 8 bytes, so Start must be a multiple of 8: Start 16 gives
    // 2.
    Piece.Fragment = UINT16(Start / 8) | (More ? IP4_HEAD_MF_MASK : 0);
    Piece.Payload.assign(Whole.begin() + Start, Whole.begin() + Start + Len);
    NET_PACKET *Packet = Received(Piece.Bytes());
    EXPECT_NE(Packet, nullptr);
    // The table takes the packet over, whether it keeps, trims or frees it.
    return Packet == nullptr ? nullptr : Ip4Reassemble(&Table, Packet);
  }
  IP4_ASSEMBLE_TABLE Table;
};

TEST_F(Ip4Input, HeaderChecks) {
  Datagram Good;
  Good.Payload = Pattern(30);
  std::vector<UINT8> Padded = Good.Bytes();
  Padded.resize(Padded.size() + 10, 0xEE);  // what the link added to reach its minimum
  std::vector<UINT8> Short = Good.Bytes();
  // The header still says 50 bytes, but 49 are left.
  Short.resize(Short.size() - 1);
  std::vector<UINT8> Version = Good.Bytes();
  Version[0] = 0x65;
  std::vector<UINT8> HeadLen = Good.Bytes();
  // A length of 4 words is 16 bytes, below the 20 of the smallest header.
  HeadLen[0] = 0x44;
  std::vector<UINT8> Truncated = Good.Bytes();
  Truncated.resize(19);
  struct Case {
    const char *Name;
    std::vector<UINT8> Bytes;
    bool Accepted;
  } Cases[] = {
      {"good", Good.Bytes(), true},
      {"link padding trimmed", Padded, true},
      {"checksum field 0", Good.Bytes(0), true},
      {"wrong checksum", Good.Bytes(0x1234), false},
      {"total length beyond the frame", Short, false},
      {"version 6", Version, false},
      {"header length 16", HeadLen, false},
      {"shorter than a header", Truncated, false},
  };
  for (const Case &C : Cases) {
    NET_PACKET *Packet = PacketOver(C.Bytes);
    const EFI_STATUS Status = Ip4CheckHeader(Packet, IP4_LINK_BROADCAST);
    EXPECT_EQ(Status == EFI_SUCCESS, C.Accepted) << C.Name;
    if (Status == EFI_SUCCESS) {
      // 20 bytes of header and 30 of payload; the padded frame of 60 must come down to this too.
      EXPECT_EQ(Packet->TotalSize, 50u) << C.Name;
      EXPECT_EQ(Packet->Ip.Ip4->Src, Good.Src) << C.Name;
      // Compared without a swap: an accepted header has been turned to host byte order in place.
      EXPECT_EQ(Packet->Ip.Ip4->TotalLen, 50) << C.Name;
      EXPECT_EQ(Ip4RxInfo(Packet)->LinkFlag, IP4_LINK_BROADCAST);
      EXPECT_EQ(Ip4ClipReceived(Packet, IP4_LOCAL_HOST), EFI_SUCCESS);
      EXPECT_EQ(PacketBytes(Packet), Good.Payload) << C.Name;
    }
    // The packet stays with the caller when the check fails as well as when it succeeds.
    NetBufferFree(Packet);
  }
}

TEST_F(Ip4Input, FragmentRulesAndOptionsAreCheckedWhenClipped) {
  Datagram Piece;
  Piece.Payload = Pattern(16);
  Piece.Fragment = IP4_HEAD_DF_MASK | 4;
  EXPECT_EQ(Received(Piece.Bytes()), nullptr) << "DF with an offset";
  Piece.Fragment = IP4_HEAD_MF_MASK;
  Piece.Payload = Pattern(13);
  EXPECT_EQ(Received(Piece.Bytes()), nullptr) << "a non-last fragment of 13 bytes";
  // 8190 * 8 = 65520, and 16 bytes more make 65536.
  Piece.Fragment = 8190;  // ends beyond 65535
  Piece.Payload = Pattern(16);
  EXPECT_EQ(Received(Piece.Bytes()), nullptr);
  // A whole datagram again, so the cast type is the only thing left to refuse it.
  Piece.Fragment = 0;
  EXPECT_EQ(Received(Piece.Bytes(), IP4_NOT_CAST), nullptr);
  Piece.Options = {IP4_OPTION_LSRR, 7, 4, 1, 2, 3, 4, IP4_OPTION_EOP};
  EXPECT_EQ(Received(Piece.Bytes()), nullptr) << "a source route not followed to its end";
  // The pointer 8 lies past the length 7, so every address of the route has been used; the 4 above
  // still pointed at the first one.
  Piece.Options = {IP4_OPTION_LSRR, 7, 8, 1, 2, 3, 4, IP4_OPTION_EOP};
  NET_PACKET *Packet = Received(Piece.Bytes());
  ASSERT_NE(Packet, nullptr);
  EXPECT_EQ(PacketBytes(Packet), Piece.Payload);
  NetBufferFree(Packet);
}

TEST_F(Ip4Input, OptionChecks) {
  struct Case {
    std::vector<UINT8> Options;
    // Received selects the rule for source routes: one that arrived must be used up, one to be
    // sent must not have begun.
    BOOLEAN Received, Valid;
  } Cases[] = {
      {{IP4_OPTION_NOP, IP4_OPTION_NOP, IP4_OPTION_EOP, 0xFF}, TRUE, TRUE},
      {{IP4_OPTION_RR, 2, 4, 0}, TRUE, FALSE},               // L < 3
      {{IP4_OPTION_RR, 8, 4, 0, 0, 0, 0, 0}, TRUE, FALSE},   // (L - 3) % 4 != 0
      {{IP4_OPTION_RR, 7, 12, 0, 0, 0, 0, 0}, TRUE, FALSE},  // P > L + 1
      {{IP4_OPTION_RR, 7, 5, 0, 0, 0, 0, 0}, TRUE, FALSE},   // P % 4 != 0
      {{IP4_OPTION_RR, 11, 4, 0, 0, 0, 0, 0}, TRUE, FALSE},  // L beyond the options
      {{IP4_OPTION_RR, 7, 4, 0, 0, 0, 0, 0}, TRUE, TRUE},
      {{IP4_OPTION_SSRR, 7, 4, 0, 0, 0, 0, 0}, FALSE, TRUE},  // to send: not started
      {{IP4_OPTION_SSRR, 7, 8, 0, 0, 0, 0, 0}, FALSE, FALSE},
      {{IP4_OPTION_SSRR, 7, 8, 0, 0, 0, 0, 0}, TRUE, TRUE},  // received: fully used
      {{0x44, 1, 0, 0}, TRUE, FALSE},                        // a length below 2
      {{0x94, 4, 0, 0}, TRUE, TRUE},
      {{0x94}, TRUE, FALSE},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(Ip4CheckOptions(C.Options.data(), UINT32(C.Options.size()), C.Received), C.Valid)
        << int(C.Options[0]) << " " << C.Options.size();
  }
}

TEST_F(Ip4Input, FragmentsArrivingLastFirstWithADuplicateReassembleOnce) {
  const std::vector<UINT8> Whole = Pattern(48);
  // The last fragment sets the end at 48 but leaves [0, 32) open.
  EXPECT_EQ(Offer(Whole, 32, 16, false), nullptr);
  EXPECT_EQ(Offer(Whole, 16, 16, true), nullptr);
  EXPECT_EQ(Offer(Whole, 16, 16, true), nullptr);  // the duplicate is freed
  EXPECT_EQ(Table.HeldFragments, 2u);
  NET_PACKET *Done = Offer(Whole, 0, 16, true);
  ASSERT_NE(Done, nullptr);
  EXPECT_EQ(PacketBytes(Done), Whole);
  // 48 bytes of payload and a 20-byte header; the length is rebuilt for the whole datagram.
  EXPECT_EQ(Done->Ip.Ip4->TotalLen, 68);
  EXPECT_FALSE(Ip4IsFragment(Done->Ip.Ip4));
  EXPECT_EQ(Ip4RxInfo(Done)->Length, 48);
  EXPECT_EQ(Table.Count, 0u);
  NetBufferFree(Done);
}

// Trimming too much would leave a hole and the datagram would never complete; trimming too little
// would repeat bytes and spoil the comparison.
TEST_F(Ip4Input, OverlapsAreTrimmedByExactlyTheOverlap) {
  const std::vector<UINT8> Whole = Pattern(64);
  EXPECT_EQ(Offer(Whole, 24, 16, true), nullptr);
  // [8, 32) overlaps the held [24, 40): its tail loses 8 bytes.
  EXPECT_EQ(Offer(Whole, 8, 24, true), nullptr);
  EXPECT_EQ(Table.HeldFragments, 2u);
  // [0, 16) overlaps the trimmed [8, 24) at its head; [40, 64) ends it.
  EXPECT_EQ(Offer(Whole, 0, 16, true), nullptr);
  // A fragment covering held ones replaces them.
  EXPECT_EQ(Offer(Whole, 16, 32, true), nullptr);
  // [16, 48) closed everything up to 48, so this piece, which has no more-fragments flag, sets the
  // end at 64 and completes the datagram.
  NET_PACKET *Done = Offer(Whole, 48, 16, false);
  ASSERT_NE(Done, nullptr);
  EXPECT_EQ(PacketBytes(Done), Whole);
  NetBufferFree(Done);
}

TEST_F(Ip4Input, AnIncompleteDatagramDiesAfter120Seconds) {
  const std::vector<UINT8> Whole = Pattern(48);
  Offer(Whole, 0, 16, true);
  // [16, 32) is missing, so only the timer can remove the entry.
  Offer(Whole, 32, 16, false);
  // The entry must survive 119 ticks and go on the 120th, taking both fragments with it.
  for (int Second = 0; Second < 119; Second++) {
    Ip4ReassemblyTick(&Table);
  }
  EXPECT_EQ(Table.Count, 1u);
  Ip4ReassemblyTick(&Table);
  EXPECT_EQ(Table.Count, 0u);
  EXPECT_TRUE(FakeMachine::Get().Live.empty());
}

TEST_F(Ip4Input, AFloodOfDistinctDatagramsIsBounded) {
  const std::vector<UINT8> Whole = Pattern(16);
  // Each identifier opens a datagram of its own that never completes. The loop has to run at least
  // IP4_MOST_REASSEMBLIES times for the count below to reach the limit.
  for (UINT16 Id = 0; Id < 200; Id++) {
    Datagram Piece;
    Piece.Id = Id;
    Piece.Fragment = IP4_HEAD_MF_MASK;
    Piece.Payload = Whole;
    EXPECT_EQ(Ip4Reassemble(&Table, Received(Piece.Bytes())), nullptr);
  }
  EXPECT_EQ(Table.Count, IP4_MOST_REASSEMBLIES);
  EXPECT_EQ(FakeMachine::Get().Live.size(), 3 * IP4_MOST_REASSEMBLIES);  // entry, record and vector each
}

TEST_F(Ip4Input, ADatagramLongerThanIpv4CarriesIsDropped) {
  // Each fragment is valid, but together with the header they exceed 65535 bytes.
  Datagram Last;
  // The piece ends at 65472 + 56 = 65528, which is within range; only the 20-byte header brings
  // the total to 65548.
  Last.Fragment = 8184;  // offset 65472
  Last.Payload = Pattern(56);
  EXPECT_EQ(Ip4Reassemble(&Table, Received(Last.Bytes())), nullptr);
  Datagram First;
  First.Fragment = IP4_HEAD_MF_MASK;
  First.Payload = Pattern(65472);
  // Both pieces share the default identifier, so this one fills the gap. The finished datagram is
  // too long, and its entry goes with it.
  EXPECT_EQ(Ip4Reassemble(&Table, Received(First.Bytes())), nullptr);
  EXPECT_EQ(Table.Count, 0u);
}

}  // namespace
