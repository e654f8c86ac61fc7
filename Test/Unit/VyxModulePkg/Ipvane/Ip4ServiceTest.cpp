// The service's datapath over a fake link: echo requests, whole and in fragments, answered; requests
// that must not be answered are not.
#include "Ip4IcmpIgmp.h"
#include "Ip4ServiceFixture.h"

namespace {

// Drives whole frames through the fixture's service and judges it by what appears on the fake
// link's wire. A test builds a datagram, delivers it and reads Link->Wire. Reply drops the 20-byte
// IP header of each frame and lays the payloads at their fragment offsets, so the tests can
// compare one ICMP message with the request whether or not it was split.
class Ip4Service : public Ip4ServiceTest {
 protected:
  // The replies' ICMP messages, reassembled from what went on the wire.
  std::vector<UINT8> Reply(std::size_t From = 0) {
    std::vector<UINT8> Message;
    for (std::size_t Index = From; Index < Link->Wire.size(); Index++) {
      const std::vector<UINT8> &Frame = Link->Wire[Index].Bytes;
      EXPECT_EQ(NetBlockChecksum(Frame.data(), 20), 0xFFFF);
      EXPECT_EQ(Frame[8], 64) << "time to live";
      // The low 13 bits of bytes 6 and 7 count units of 8 bytes: 0x0172 is 370, so the payload
      // belongs at byte 2960.
      const std::size_t Offset = std::size_t((Frame[6] & 0x1F) << 8 | Frame[7]) * 8;
      // Grow but never shrink: the piece with the highest offset may come first, and a lower one
      // after it must not cut the message short.
      if (Message.size() < Offset + Frame.size() - 20) {
        Message.resize(Offset + Frame.size() - 20);
      }
      std::copy(Frame.begin() + 20, Frame.end(), Message.begin() + Offset);
    }
    return Message;
  }
};

TEST_F(Ip4Service, AnEchoRequestIsAnsweredWithItsIdentifierSequenceAndData) {
  Datagram Request;
  Request.Src = kPeer;
  Request.Dst = kStation;
  Request.Protocol = IP4_PROTO_ICMP;
  Request.Payload = EchoRequest(56);
  std::vector<UINT8> Frame = Request.Bytes();
  Link->Deliver(Frame);
  ASSERT_EQ(Link->Wire.size(), 1u);
  const std::vector<UINT8> &Wire = Link->Wire[0].Bytes;
  EXPECT_EQ(std::vector<UINT8>(Wire.begin() + 12, Wire.begin() + 16), (std::vector<UINT8>{10, 0, 0, 5}));
  EXPECT_EQ(std::vector<UINT8>(Wire.begin() + 16, Wire.begin() + 20), (std::vector<UINT8>{10, 0, 0, 2}));
  const std::vector<UINT8> Message = Reply();
  EXPECT_EQ(Message[0], ICMP_ECHO_REPLY);
  EXPECT_EQ(NetBlockChecksum(Message.data(), UINT32(Message.size())), 0xFFFF);
  // The comparison starts at byte 4 because the type, and with it the checksum, differs between
  // request and reply.
  EXPECT_EQ(std::vector<UINT8>(Message.begin() + 4, Message.end()),
            std::vector<UINT8>(Request.Payload.begin() + 4, Request.Payload.end()));
  EXPECT_NE(Link->Receive, nullptr) << "the next receive is posted";
  Link->CompleteSends();
}

TEST_F(Ip4Service, AFragmentedRequestIsReassembledAndAnsweredInFragments) {
  const std::vector<UINT8> Message = EchoRequest(2992);  // 3000 bytes of ICMP
  // Delivered last piece first, so reassembly has to hold pieces until the one at offset 0
  // completes the message.
  for (UINT32 Offset : {2960u, 1480u, 0u}) {
    Datagram Piece;
    Piece.Src = kPeer;
    Piece.Dst = kStation;
    Piece.Protocol = IP4_PROTO_ICMP;
    const UINT32 Len = std::min<UINT32>(1480, UINT32(Message.size()) - Offset);
    // More-fragments is set while data follows: 0 + 1480 is below 3000, but 2960 + 40 is not, so
    // the last piece goes without it.
    Piece.Fragment = UINT16(Offset / 8) | (Offset + Len < Message.size() ? IP4_HEAD_MF_MASK : 0);
    Piece.Payload.assign(Message.begin() + Offset, Message.begin() + Offset + Len);
    Link->Deliver(Piece.Bytes());
  }
  ASSERT_EQ(Link->Wire.size(), 3u);
  EXPECT_EQ(Link->Wire[0].Bytes.size(), 60u) << "the last piece goes first";
  std::vector<UINT8> Answer = Reply();
  EXPECT_EQ(Answer.size(), Message.size());
  EXPECT_EQ(std::vector<UINT8>(Answer.begin() + 4, Answer.end()),
            std::vector<UINT8>(Message.begin() + 4, Message.end()));
  Link->CompleteSends();
}

TEST_F(Ip4Service, RequestsThatMustNotBeAnsweredAreNot) {
  struct Case {
    const char *Name;
    IP4_ADDR Src, Dst;
    int Checksum;
  } Cases[] = {
      {"from a broadcast source", IP4_ALLONE_ADDRESS, kStation, -1},
      {"from the subnet broadcast", 0x0A0000FF, kStation, -1},
      {"from a multicast source", 0xE0000005, kStation, -1},
      {"for another host", kPeer, 0x0A000009, -1},
      {"with a wrong header checksum", kPeer, kStation, 0x4242},
  };
  for (const Case &C : Cases) {
    Datagram Request;
    Request.Src = C.Src;
    Request.Dst = C.Dst;
    Request.Protocol = IP4_PROTO_ICMP;
    Request.Payload = EchoRequest(8);
    // Only the last row passes a checksum of its own; the others are refused for their addresses.
    Link->Deliver(Request.Bytes(C.Checksum));
    EXPECT_TRUE(Link->Wire.empty()) << C.Name;
  }
}

}  // namespace
