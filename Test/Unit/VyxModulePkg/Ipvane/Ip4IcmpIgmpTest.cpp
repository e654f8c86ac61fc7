// ICMP and IGMP messages: classes, checks, the echo reply and the messages the driver sends.
#include <gtest/gtest.h>

#include "FakeMachine.h"
#include "Ip4IcmpIgmp.h"
#include "Ip4Packets.h"

namespace {

// Builds the ICMP message the tests feed to the checks: 8 bytes of header and 21 of data, an odd
// length. The -1 default computes the checksum while its field is still zero; other values are
// stored as given. Classify and the reply test wrap the bytes in a packet, and the fixture fails a
// test that leaves pool memory behind.
std::vector<UINT8> Echo(UINT8 Type, int Checksum = -1) {
  std::vector<UINT8> Message = {Type, 0, 0, 0, 0x12, 0x34, 0x00, 0x07};
  const std::vector<UINT8> Data = Pattern(21);
  Message.insert(Message.end(), Data.begin(), Data.end());
  UINT16 Sum = Checksum >= 0 ? UINT16(Checksum) : UINT16(~NetBlockChecksum(Message.data(), UINT32(Message.size())));
  __builtin_memcpy(&Message[2], &Sum, 2);
  return Message;
}

class Ip4Messages : public testing::Test {
 protected:
  Ip4Messages() { FakeMachine::Get().Reset(); }
  ~Ip4Messages() override { EXPECT_TRUE(FakeMachine::Get().Live.empty()) << "pool leaked"; }
  // The check leaves the packet with its caller, so it is freed here whatever the verdict.
  static UINT8 Classify(const std::vector<UINT8> &Message) {
    NET_PACKET *Packet = PacketOver(Message);
    IP4_ICMP_HEAD Icmp{};
    const UINT8 Class = Ip4CheckIcmp(Packet, &Icmp);
    NetBufferFree(Packet);
    return Class;
  }
};

TEST_F(Ip4Messages, IcmpClassesAndChecks) {
  EXPECT_EQ(Classify(Echo(ICMP_ECHO_REQUEST)), ICMP_QUERY_MESSAGE);
  EXPECT_EQ(Classify(Echo(ICMP_ECHO_REQUEST, 0)), ICMP_QUERY_MESSAGE);
  EXPECT_EQ(Classify(Echo(ICMP_ECHO_REQUEST, 0xBEEF)), ICMP_INVALID_MESSAGE);
  EXPECT_EQ(Classify(Echo(14)), ICMP_INVALID_MESSAGE);
  EXPECT_EQ(Classify(Echo(20)), ICMP_INVALID_MESSAGE);
  EXPECT_EQ(Classify(Echo(3)), ICMP_ERROR_MESSAGE);
  std::vector<UINT8> ShortError = Echo(3);
  ShortError.resize(27);
  // Truncation makes the old checksum stale. Zero, accepted above, leaves the length as the reason
  // to refuse: 27 bytes cannot hold the 8-byte ICMP header and a 20-byte IPv4 header.
  ShortError[2] = ShortError[3] = 0;
  EXPECT_EQ(Classify(ShortError), ICMP_INVALID_MESSAGE);
  EXPECT_EQ(Classify({8, 0, 0}), ICMP_INVALID_MESSAGE);
}

TEST_F(Ip4Messages, AnEchoReplyKeepsIdentifierSequenceAndData) {
  const std::vector<UINT8> Request = Echo(ICMP_ECHO_REQUEST);
  NET_PACKET *Packet = PacketOver(Request);
  NET_PACKET *Reply = Ip4BuildEchoReply(Packet);
  NetBufferFree(Packet);
  ASSERT_NE(Reply, nullptr);
  std::vector<UINT8> Bytes = PacketBytes(Reply);
  EXPECT_EQ(Bytes[0], ICMP_ECHO_REPLY);
  EXPECT_EQ(NetBlockChecksum(Bytes.data(), UINT32(Bytes.size())), 0xFFFF);
  // Type and checksum differ in a reply, so the comparison starts at byte 4.
  EXPECT_EQ(std::vector<UINT8>(Bytes.begin() + 4, Bytes.end()), std::vector<UINT8>(Request.begin() + 4, Request.end()));
  EXPECT_EQ(NetHeadRoom(Reply->BlockOp[0]), IP4_HEADROOM);
  NetBufferFree(Reply);
}

TEST_F(Ip4Messages, IgmpMessagesRoundTrip) {
  NET_PACKET *Report = Ip4BuildIgmp(IGMP_V2_MEMBERSHIP_REPORT, 0xEF010203);
  ASSERT_NE(Report, nullptr);
  IGMP_HEAD Igmp{};
  EXPECT_TRUE(Ip4CheckIgmp(Report, &Igmp));
  EXPECT_EQ(Igmp.Type, IGMP_V2_MEMBERSHIP_REPORT);
  EXPECT_EQ(ByteSwap32(Igmp.Group), 0xEF010203u);
  // 0x1600 + 0xEF01 + 0x0203 = 0x10704, folded to 0x0705, whose complement is 0xF8FA.
  EXPECT_EQ(PacketBytes(Report), (std::vector<UINT8>{0x16, 0, 0xF8, 0xFA, 0xEF, 1, 2, 3}));
  NetBufferFree(Report);
  // Unlike ICMP, IGMP gets no exemption for a zero checksum.
  NET_PACKET *Bad = PacketOver({0x11, 100, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(Ip4CheckIgmp(Bad, &Igmp));
  NetBufferFree(Bad);
}

}  // namespace
