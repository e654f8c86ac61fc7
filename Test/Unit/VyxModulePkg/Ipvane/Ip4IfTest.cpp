// Interfaces over a fake managed network and ARP service: resolution queues, ARP failure, broadcast
// without ARP, ARP children across address changes, and received frames with their recycling.
#include <Library/UefiBootServicesTableLib.h>

#include <gtest/gtest.h>

#include <string>

#include "Core/Machine.h"
#include "FakeLink.h"
#include "FakeMachine.h"
#include "Ip4If.h"
#include "Ip4Packets.h"

namespace {

// Collects what FrameDone hears, in order of completion, for sent and received frames alike. A
// test gives the interface an address, transmits or posts a receive, then drives the fake link by
// resolving, completing or delivering, and compares this list with the link's wire and counters.
// The list outlives a single test, so the fixture empties it before each one.
std::vector<std::pair<std::vector<UINT8>, EFI_STATUS>> mDone;

// The callback owns the packet it is handed: it copies the bytes first and then frees it. A null
// packet, as a failed receive reports, is recorded as empty bytes.
VOID FrameDone(IP4_PROTOCOL_INSTANCE *, NET_PACKET *Packet, EFI_STATUS IoStatus, UINT32 Flags, VOID *) {
  mDone.push_back({Packet == nullptr ? std::vector<UINT8>{} : PacketBytes(Packet), IoStatus});
  (void)Flags;
  if (Packet != nullptr) {
    NetBufferFree(Packet);
  }
}

constexpr IP4_ADDR kStation = 0x0A000005, kPeer = 0x0A000002;

class Ip4Interface : public testing::Test {
 protected:
  Ip4Interface() {
    FakeMachine::Get().Reset();  // the debug UART for assertion reports
    gBS = Machine.BootServices();
    Link = std::make_unique<FakeLink>();
    Interface = Ip4NewInterface(&Link->Mnp, Link->Controller, Machine.FirmwareImage());
    mDone.clear();
  }
  // The interface was given a pointer into Link, so it is released while Link still exists. The
  // ARP child count is read between the two steps, because releasing the interface is what must
  // destroy the child.
  ~Ip4Interface() override {
    if (Interface != nullptr) {
      Ip4ReleaseInterface(Interface, nullptr);
    }
    EXPECT_EQ(Link->ArpChildren, 0);
    Link.reset();
  }
  // The seed tells frames apart on the wire. A successful transmit takes the packet over, and
  // FrameDone frees it in the end.
  static NET_PACKET *Datagram(UINT8 Seed) {
    NET_PACKET *Packet = NetBufferAllocate(40);
    UINT8 *Bytes = NetBufferAllocSpace(Packet, 40, FALSE);
    const std::vector<UINT8> Data = Pattern(40, Seed);
    __builtin_memcpy(Bytes, Data.data(), 40);
    return Packet;
  }
  hostfw::Machine Machine;
  std::unique_ptr<FakeLink> Link;
  IP4_LINK_INTERFACE *Interface;
};

TEST_F(Ip4Interface, FramesToOneNextHopShareOneResolutionAndGoInOrder) {
  ASSERT_EQ(Ip4SetInterfaceAddress(Interface, kStation, 0xFFFFFF00), EFI_SUCCESS);
  ASSERT_EQ(Ip4TransmitFrame(Interface, nullptr, Datagram(1), kPeer, FrameDone, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Ip4TransmitFrame(Interface, nullptr, Datagram(2), kPeer, FrameDone, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Link->ArpRequestsWithEvent, 1);
  EXPECT_TRUE(Link->Wire.empty());
  EFI_MAC_ADDRESS Peer{{0x02, 0, 0, 0, 0, 2}};
  // The fake ARP service keys on network byte order, hence the swap.
  Link->Resolve(ByteSwap32(kPeer), &Peer);
  ASSERT_EQ(Link->Wire.size(), 2u);
  EXPECT_EQ(Link->Wire[0].Bytes, Pattern(40, 1));
  EXPECT_EQ(Link->Wire[1].Bytes, Pattern(40, 2));
  EXPECT_EQ(Link->Wire[1].Dst.Addr[5], 2);
  Link->CompleteSends();
  ASSERT_EQ(mDone.size(), 2u);
  EXPECT_EQ(mDone[0].second, EFI_SUCCESS);
}

TEST_F(Ip4Interface, WhenArpGivesUpEveryWaitingFrameHearsNoMapping) {
  ASSERT_EQ(Ip4SetInterfaceAddress(Interface, kStation, 0xFFFFFF00), EFI_SUCCESS);
  Ip4TransmitFrame(Interface, nullptr, Datagram(1), kPeer, FrameDone, nullptr);
  Ip4TransmitFrame(Interface, nullptr, Datagram(2), kPeer, FrameDone, nullptr);
  // A null hardware address stands for failed resolution. The callbacks run without CompleteSends,
  // as nothing reached the link.
  Link->Resolve(ByteSwap32(kPeer), nullptr);
  ASSERT_EQ(mDone.size(), 2u);
  EXPECT_EQ(mDone[0].second, EFI_NO_MAPPING);
  EXPECT_EQ(mDone[1].second, EFI_NO_MAPPING);
  EXPECT_TRUE(Link->Wire.empty());
}

TEST_F(Ip4Interface, BroadcastNeedsNoArpAndUnicastWithoutAnAddressHasNoMapping) {
  ASSERT_EQ(Ip4SetInterfaceAddress(Interface, 0, 0), EFI_SUCCESS);
  EXPECT_EQ(Link->ArpChildren, 0);
  NET_PACKET *Unicast = Datagram(3);
  EXPECT_EQ(Ip4TransmitFrame(Interface, nullptr, Unicast, kPeer, FrameDone, nullptr), EFI_NO_MAPPING);
  // A transmit refused at once leaves the packet with the caller.
  NetBufferFree(Unicast);
  ASSERT_EQ(Ip4TransmitFrame(Interface, nullptr, Datagram(4), IP4_ALLONE_ADDRESS, FrameDone, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Ip4TransmitFrame(Interface, nullptr, Datagram(5), 0xE0000001, FrameDone, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Link->Wire.size(), 2u);
  EXPECT_EQ(Link->Wire[0].Dst.Addr[0], 0xFF);
  EXPECT_EQ(Link->Wire[1].Dst.Addr[0], 0x01);
  EXPECT_EQ(Link->Wire[1].Dst.Addr[5], 0x01);
}

TEST_F(Ip4Interface, ANewAddressLetsTheOldArpChildGoFirst) {
  ASSERT_EQ(Ip4SetInterfaceAddress(Interface, kStation, 0xFFFFFF00), EFI_SUCCESS);
  ASSERT_EQ(Ip4SetInterfaceAddress(Interface, kStation + 1, 0xFFFFFF00), EFI_SUCCESS);
  EXPECT_EQ(Link->ArpChildren, 1);
  // The peak count shows the order: creating the new child before destroying the old one would
  // make it 2.
  EXPECT_EQ(Link->ArpChildrenMost, 1);
  EXPECT_EQ(Ip4GetCastType(kStation + 1, Interface), IP4_LOCAL_HOST);
  EXPECT_EQ(Ip4GetCastType(0x0A0000FF, Interface), IP4_SUBNET_BROADCAST);
  EXPECT_EQ(Ip4GetCastType(kPeer, Interface), IP4_NOT_CAST);
}

TEST_F(Ip4Interface, CancellingLeavesNothingBehind) {
  ASSERT_EQ(Ip4SetInterfaceAddress(Interface, kStation, 0xFFFFFF00), EFI_SUCCESS);
  Ip4TransmitFrame(Interface, nullptr, Datagram(1), kPeer, FrameDone, nullptr);
  // This frame needs no ARP, so the abort meets one frame waiting for resolution and one already
  // given to the link.
  Ip4TransmitFrame(Interface, nullptr, Datagram(2), IP4_ALLONE_ADDRESS, FrameDone, nullptr);
  Ip4AbortFrames(Interface, EFI_ABORTED, nullptr, nullptr);
  // Deferred calls must run before the completions are counted.
  DispatchQueuedDpcs();
  ASSERT_EQ(mDone.size(), 2u);
  EXPECT_EQ(mDone[0].second, EFI_ABORTED);
  EXPECT_EQ(mDone[1].second, EFI_ABORTED);
  EXPECT_TRUE(IsListEmpty(&Interface->ArpQues));
  EXPECT_TRUE(IsListEmpty(&Interface->SentFrames));
}

TEST_F(Ip4Interface, AReceivedFrameIsWrappedAndGoesBackWhenItsPacketDies) {
  ASSERT_EQ(Ip4PostReceive(Interface, FrameDone, nullptr), EFI_SUCCESS);
  // Only one receive can be outstanding on an interface.
  EXPECT_EQ(Ip4PostReceive(Interface, FrameDone, nullptr), EFI_ALREADY_STARTED);
  Link->Deliver(Pattern(80), TRUE);
  ASSERT_EQ(mDone.size(), 1u);
  EXPECT_EQ(mDone[0].first, Pattern(80));
  // FrameDone freed the packet, and that returned the link's buffer.
  EXPECT_EQ(Link->Recycled, 1);
  EXPECT_EQ(Interface->RecvRequest, nullptr);

  ASSERT_EQ(Ip4PostReceive(Interface, FrameDone, nullptr), EFI_SUCCESS);
  Machine.Failures().FailNth(1);  // the packet record
  Link->Deliver(Pattern(80));
  ASSERT_EQ(mDone.size(), 2u);
  EXPECT_EQ(mDone[1].second, EFI_OUT_OF_RESOURCES);
  // The frame goes back to the link even though no packet could be made to wrap it.
  EXPECT_EQ(Link->Recycled, 2);
}

}  // namespace
