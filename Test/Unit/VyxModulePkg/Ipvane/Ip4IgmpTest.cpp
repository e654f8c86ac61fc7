// IGMP over a fake link: what joining and leaving put on the wire and in the link's multicast filter, and
// how queries and other hosts' reports are answered.
#include "Ip4IcmpIgmp.h"
#include "Ip4ServiceFixture.h"

namespace {

// Exercises group membership through two protocol children that share one service and one link.
// Join and Leave act as the children, Hear delivers a message as another host or a querier, and
// Tick moves the timers. Sent then decodes what appeared on the wire since its previous call, so a
// test calls it once to discard earlier traffic before the step it wants to observe.
constexpr IP4_ADDR kGroup = 0xEF010203;  // 239.1.2.3

// Both addresses are in host byte order, as Sent decodes them.
struct IgmpOnWire {
  UINT8 Type;
  IP4_ADDR Dst;
  IP4_ADDR Group;
};

class Ip4Igmp : public Ip4ServiceTest {
 protected:
  Ip4Igmp() {
    for (IP4_PROTOCOL_INSTANCE &Child : Children) {
      Ip4InitProtocol(&Service, &Child);
    }
  }
  // Runs before the base fixture is torn down. A null address leaves every group of the child and
  // succeeds even if it has none; the leave messages this may send are then completed.
  ~Ip4Igmp() override {
    for (IP4_PROTOCOL_INSTANCE &Child : Children) {
      EXPECT_EQ(Ip4InstanceJoinLeave(&Child, FALSE, nullptr), EFI_SUCCESS);
    }
    Link->CompleteSends();
  }
  EFI_STATUS Join(int Child, IP4_ADDR Group = kGroup) {
    const EFI_IPv4_ADDRESS Address = NetIp4ToAddress(Group);
    return Ip4InstanceJoinLeave(&Children[Child], TRUE, &Address);
  }
  EFI_STATUS Leave(int Child, IP4_ADDR Group = kGroup) {
    const EFI_IPv4_ADDRESS Address = NetIp4ToAddress(Group);
    return Ip4InstanceJoinLeave(&Children[Child], FALSE, &Address);
  }
  // The IGMP messages sent since the last call, each checked for the form every IGMP datagram has.
  std::vector<IgmpOnWire> Sent() {
    std::vector<IgmpOnWire> Messages;
    for (std::size_t Index = Seen; Index < Link->Wire.size(); Index++) {
      const std::vector<UINT8> &Frame = Link->Wire[Index].Bytes;
      EXPECT_EQ(Frame.size(), 32u) << "a 24-byte header and the 8-byte message";
      // Version 4 and a header of 6 words: 20 bytes plus 4 of options.
      EXPECT_EQ(Frame[0], 0x46);
      EXPECT_EQ(Frame[8], 1) << "time to live";
      EXPECT_EQ(Frame[9], IP4_PROTO_IGMP);
      EXPECT_EQ(std::vector<UINT8>(Frame.begin() + 20, Frame.begin() + 24), (std::vector<UINT8>{0x94, 4, 0, 0}));
      EXPECT_EQ(NetBlockChecksum(Frame.data(), 24), 0xFFFF);
      EXPECT_EQ(NetBlockChecksum(Frame.data() + 24, 8), 0xFFFF);
      // Reads a big-endian address: the destination at byte 16 of the IPv4 header, the group at 24
      // + 4 = 28.
      const auto Read = [&](std::size_t At) {
        return IP4_ADDR(Frame[At]) << 24 | IP4_ADDR(Frame[At + 1]) << 16 | IP4_ADDR(Frame[At + 2]) << 8 | Frame[At + 3];
      };
      Messages.push_back({Frame[24], Read(16), Read(28)});
    }
    // Seen is moved before the sends complete, so a frame sent during completion would count for
    // the next call.
    Seen = Link->Wire.size();
    Link->CompleteSends();
    return Messages;
  }
  // MaxResp is in tenths of a second. Queries use the default destination unless they ask about
  // one group; reports go to the group itself.
  void Hear(UINT8 Type, UINT8 MaxResp, IP4_ADDR Group, IP4_ADDR Dst = IP4_ALLSYSTEMS_ADDRESS) {
    std::vector<UINT8> Message = {Type,        MaxResp, 0, 0, UINT8(Group >> 24), UINT8(Group >> 16), UINT8(Group >> 8),
                                  UINT8(Group)};
    const UINT16 Sum = UINT16(~NetBlockChecksum(Message.data(), 8));
    __builtin_memcpy(&Message[2], &Sum, 2);
    DeliverFromPeer(IP4_PROTO_IGMP, Message, Dst);
  }
  // One call of the ticking routine stands for one second.
  void Tick(int Seconds) {
    for (int Second = 0; Second < Seconds; Second++) {
      Ip4IgmpTicking(&Service);
    }
  }
  IP4_PROTOCOL_INSTANCE Children[2]{};
  std::size_t Seen = 0;
};

TEST_F(Ip4Igmp, TwoChildrenOfOneGroupMakeOneReportAndOneFilterEntryUntilTheLastLeaves) {
  ASSERT_EQ(Link->Joined.size(), 1u) << "the all-systems group from the start";
  ASSERT_EQ(Join(0), EFI_SUCCESS);
  ASSERT_EQ(Join(1), EFI_SUCCESS);
  std::vector<IgmpOnWire> Messages = Sent();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Type, IGMP_V2_MEMBERSHIP_REPORT);
  EXPECT_EQ(Messages[0].Dst, kGroup);
  EXPECT_EQ(Messages[0].Group, kGroup);
  EXPECT_EQ(Link->Joined.size(), 2u);
  EXPECT_EQ(Link->Joined[1], (std::vector<UINT8>{0x01, 0x00, 0x5E, 0x01, 0x02, 0x03}));
  EXPECT_EQ(Join(0), EFI_ALREADY_STARTED);
  EXPECT_EQ(Leave(0, 0xEF010204), EFI_NOT_FOUND);

  Tick(10);
  Messages = Sent();
  ASSERT_EQ(Messages.size(), 1u) << "the unsolicited report is repeated once";
  Tick(30);
  EXPECT_TRUE(Sent().empty());

  ASSERT_EQ(Leave(0), EFI_SUCCESS);
  // The second child is still a member, so neither the wire nor the filter changes.
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Link->Joined.size(), 2u);
  ASSERT_EQ(Leave(1), EFI_SUCCESS);
  Messages = Sent();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Type, IGMP_LEAVE_GROUP);
  EXPECT_EQ(Messages[0].Dst, IP4_ALLROUTERS_ADDRESS);
  EXPECT_EQ(Messages[0].Group, kGroup);
  EXPECT_EQ(Link->Joined.size(), 1u);
}

TEST_F(Ip4Igmp, AQueryIsAnsweredWithinItsResponseTimeUnlessAnotherHostAnswersFirst) {
  ASSERT_EQ(Join(0), EFI_SUCCESS);
  ASSERT_EQ(Join(0, 0xEF010209), EFI_SUCCESS);
  Tick(10);
  // Ten seconds let the repeated join reports go out; they are dropped here so that only answers
  // to queries are counted below.
  Sent();
  // Every response time from 1 to 5 s: each group is reported once, within it.
  for (UINT8 Tenths : {10, 25, 50}) {
    Hear(IGMP_MEMBERSHIP_QUERY, Tenths, 0);
    std::vector<IgmpOnWire> Messages;
    // The division rounds down: 25 tenths allow 2 ticks, so an answer due in the third second
    // would be missed and fail the test.
    for (int Second = 0; Second < Tenths / 10; Second++) {
      Tick(1);
      for (const IgmpOnWire &Message : Sent()) {
        Messages.push_back(Message);
      }
    }
    ASSERT_EQ(Messages.size(), 2u) << int(Tenths);
    for (const IgmpOnWire &Message : Messages) {
      EXPECT_EQ(Message.Type, IGMP_V2_MEMBERSHIP_REPORT);
      EXPECT_NE(Message.Group, IP4_ALLSYSTEMS_ADDRESS);
    }
  }
  Hear(IGMP_MEMBERSHIP_QUERY, 100, kGroup, kGroup);
  // No tick may come between the query and this report, or our own answer could go out first.
  Hear(IGMP_V2_MEMBERSHIP_REPORT, 0, kGroup, kGroup);
  Tick(10);
  EXPECT_TRUE(Sent().empty()) << "another member's report stands for ours";
  ASSERT_EQ(Leave(0), EFI_SUCCESS);
  EXPECT_TRUE(Sent().empty()) << "the last report was not ours: no leave";
  Hear(IGMP_MEMBERSHIP_QUERY, 100, IP4_ALLSYSTEMS_ADDRESS);
  Tick(10);
  EXPECT_TRUE(Sent().empty()) << "the all-systems group is never reported";
}

TEST_F(Ip4Igmp, AVersionOneQuerierGetsVersionOneReportsAndNoLeavesForItsTime) {
  ASSERT_EQ(Join(0), EFI_SUCCESS);
  Tick(10);
  Sent();
  // A response time of 0 marks the query as version 1.
  Hear(IGMP_MEMBERSHIP_QUERY, 0, 0);
  Tick(10);
  std::vector<IgmpOnWire> Messages = Sent();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Type, IGMP_V1_MEMBERSHIP_REPORT);
  ASSERT_EQ(Leave(0), EFI_SUCCESS);
  EXPECT_TRUE(Sent().empty());

  // With the 10 ticks above, 410 seconds have passed since the query.
  Tick(400);
  ASSERT_EQ(Join(0), EFI_SUCCESS);
  Messages = Sent();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Type, IGMP_V2_MEMBERSHIP_REPORT) << "the querier is forgotten after 400 s";
}

TEST_F(Ip4Igmp, MalformedMessagesChangeNothing) {
  ASSERT_EQ(Join(0), EFI_SUCCESS);
  Tick(10);
  Sent();
  const std::vector<UINT8> BadSum = {IGMP_MEMBERSHIP_QUERY, 10, 0x12, 0x34, 0, 0, 0, 0};
  DeliverFromPeer(IP4_PROTO_IGMP, BadSum, IP4_ALLSYSTEMS_ADDRESS);
  // Only 4 bytes, half an IGMP message.
  DeliverFromPeer(IP4_PROTO_IGMP, {IGMP_MEMBERSHIP_QUERY, 10, 0xEE, 0xFF}, IP4_ALLSYSTEMS_ADDRESS);
  // Both messages ask for an answer within 10 tenths, so 5 seconds would show one if either had
  // been accepted.
  Tick(5);
  EXPECT_TRUE(Sent().empty());
  EXPECT_NE(Link->Receive, nullptr) << "receiving goes on";
}

}  // namespace
