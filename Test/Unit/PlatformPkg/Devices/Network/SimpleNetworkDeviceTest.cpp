// The card model over a wire of the test's own: states, receive filters, the multicast list, frames the
// card refuses, and what Transmit puts on the wire.
#include "Devices/Network/SimpleNetworkDevice.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "Core/Machine.h"

namespace {

using hostfw::network::SimpleNetworkDevice;
using Frame = std::vector<UINT8>;

// The lowest bit of the first byte is clear, which makes this the address of a single station; the
// 0x02 bit marks it as locally administered.
constexpr std::array<UINT8, 6> kMac = {0x02, 0x56, 0x59, 0x58, 0x00, 0x10};
const Frame kBroadcast(6, 0xFF);
const Frame kOurs(kMac.begin(), kMac.end());
const Frame kOther = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
// The lowest bit of the first byte is set, which marks a group address. This is what separates the
// two group addresses from kOther.
const Frame kGroup = {0x01, 0x00, 0x5E, 0x01, 0x02, 0x03};
const Frame kOtherGroup = {0x01, 0x00, 0x5E, 0x7F, 0x00, 0x01};

// The wire under the card. The card owns it, so it holds only pointers to the fixture's queue,
// list and carrier flag, through which a test can still reach them.
struct Wire : hostfw::network::FrameLink {
  std::deque<Frame> *In;
  std::vector<Frame> *Out;
  bool *Up;
  // Hands over the next frame, cut to the capacity, and reports its whole length through
  // fullLength. With no frame waiting both are 0.
  size_t receive(uint8_t *buffer, size_t capacity, size_t *fullLength) override {
    if (In->empty()) {
      *fullLength = 0;
      return 0;
    }
    Frame frame = In->front();
    // The frame leaves the queue even when it was cut short, so it cannot be fetched from the wire
    // a second time.
    In->pop_front();
    *fullLength = frame.size();
    const size_t copied = std::min(capacity, frame.size());
    std::copy_n(frame.begin(), copied, buffer);
    return copied;
  }
  // Frames are recorded whether or not the carrier is up; only the result depends on it.
  bool transmit(const uint8_t *frame, size_t length) override {
    Out->emplace_back(frame, frame + length);
    return *Up;
  }
  bool carrier() const override { return *Up; }
};

// Builds a frame addressed to the destination: 6 bytes each for destination and source, then 2 for
// the type. The default payload of 46 gives 60 bytes, the shortest Ethernet frame without its
// checksum.
Frame To(const Frame &destination, size_t payload = 46) {
  Frame frame = destination;
  frame.insert(frame.end(), kOther.begin(), kOther.end());
  frame.push_back(0x88);
  frame.push_back(0xB5);
  frame.resize(14 + payload, 0x5A);
  return frame;
}

class CardTest : public testing::Test {
 protected:
  void SetUp() override {
    auto wire = std::make_unique<Wire>();
    wire->In = &In;
    wire->Out = &Out;
    wire->Up = &Up;
    Card = std::make_unique<SimpleNetworkDevice>(std::move(wire), kMac);
    ASSERT_EQ(Card->attach(*Machine.BootServices()), EFI_SUCCESS);
    Snp = Card->protocol();
  }

  // Takes the card from stopped through started to initialized. No receive filter is set yet, so a
  // test that wants frames must set one itself.
  void BringUp() {
    ASSERT_EQ(Snp->Start(Snp), EFI_SUCCESS);
    ASSERT_EQ(Snp->Initialize(Snp, 0, 0), EFI_SUCCESS);
  }

  // The destinations of the frames the card lets in, of those offered.
  std::vector<Frame> Taken(const std::vector<Frame> &offered) {
    // Replaces whatever an earlier call left in the queue, so each call sees just the frames
    // offered to it.
    In.assign(offered.begin(), offered.end());
    std::vector<Frame> taken;
    // At most one Receive per offered frame, and the first that yields nothing ends the loop.
    for (size_t turn = 0; turn < offered.size(); ++turn) {
      // Larger than the longest frame the card takes, so a Receive here does not fail for want of
      // room.
      UINT8 buffer[1600];
      UINTN size = sizeof buffer;
      if (Snp->Receive(Snp, nullptr, &size, buffer, nullptr, nullptr, nullptr) != EFI_SUCCESS) {
        break;
      }
      // Only the first 6 bytes, the destination, are kept, and the tests compare those.
      taken.emplace_back(buffer, buffer + 6);
    }
    return taken;
  }

  // Declared first and so destroyed last: the card is attached to the machine's boot services, and
  // its wire points at In, Out and Up.
  hostfw::Machine Machine;
  std::deque<Frame> In;
  std::vector<Frame> Out;
  bool Up = true;
  std::unique_ptr<SimpleNetworkDevice> Card;
  EFI_SIMPLE_NETWORK_PROTOCOL *Snp = nullptr;
};

TEST_F(CardTest, MembersFollowTheCardsState) {
  UINT8 frame[64] = {};
  UINTN size = sizeof frame;
  EXPECT_EQ(Snp->Receive(Snp, nullptr, &size, frame, nullptr, nullptr, nullptr), EFI_NOT_STARTED);
  EXPECT_EQ(Snp->Stop(Snp), EFI_NOT_STARTED);
  ASSERT_EQ(Snp->Start(Snp), EFI_SUCCESS);
  EXPECT_EQ(Snp->Start(Snp), EFI_ALREADY_STARTED);
  // Started is not enough to send. Before Initialize the error is EFI_DEVICE_ERROR, unlike the
  // EFI_NOT_STARTED of a stopped card.
  EXPECT_EQ(Snp->Transmit(Snp, 0, sizeof frame, frame, nullptr, nullptr, nullptr), EFI_DEVICE_ERROR);
  ASSERT_EQ(Snp->Initialize(Snp, 0, 0), EFI_SUCCESS);
  EXPECT_EQ(Snp->Stop(Snp), EFI_DEVICE_ERROR);  // shut down first
  EXPECT_EQ(Snp->Shutdown(Snp), EFI_SUCCESS);
  EXPECT_EQ(Snp->Stop(Snp), EFI_SUCCESS);
  EXPECT_EQ(Snp->Mode->State, EfiSimpleNetworkStopped);
}

TEST_F(CardTest, ReceiveFiltersDecideWhatComesIn) {
  BringUp();
  const std::vector<Frame> offered = {To(kOurs), To(kBroadcast), To(kGroup), To(kOtherGroup), To(kOther)};
  EXPECT_TRUE(Taken(offered).empty());  // nothing is let in before the filters are set

  EFI_MAC_ADDRESS group = {};
  std::copy(kGroup.begin(), kGroup.end(), group.Addr);
  ASSERT_EQ(Snp->ReceiveFilters(Snp,
                                EFI_SIMPLE_NETWORK_RECEIVE_UNICAST | EFI_SIMPLE_NETWORK_RECEIVE_BROADCAST |
                                    EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST,
                                0, FALSE, 1, &group),
            EFI_SUCCESS);
  EXPECT_EQ(Snp->Mode->MCastFilterCount, 1u);
  EXPECT_EQ(Taken(offered), (std::vector<Frame>{kOurs, kBroadcast, kGroup}));

  // The enabled bits add to those already set, so unicast and broadcast stay on. TRUE empties the
  // multicast list, yet kGroup still comes in because every group address is now accepted.
  ASSERT_EQ(Snp->ReceiveFilters(Snp, EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS_MULTICAST, 0, TRUE, 0, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(Taken(offered), (std::vector<Frame>{kOurs, kBroadcast, kGroup, kOtherGroup}));

  ASSERT_EQ(Snp->ReceiveFilters(Snp, EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS, 0, FALSE, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Taken(offered).size(), offered.size());
}

TEST_F(CardTest, ReceiveFiltersRefuseWhatTheCardCannotHold) {
  BringUp();
  // One more than the list can hold. All entries are valid group addresses, so the first refusal
  // is due to the count alone.
  EFI_MAC_ADDRESS groups[MAX_MCAST_FILTER_CNT + 1] = {};
  for (EFI_MAC_ADDRESS &address : groups) {
    std::copy(kGroup.begin(), kGroup.end(), address.Addr);
  }
  EXPECT_EQ(Snp->ReceiveFilters(Snp, 0, 0, FALSE, MAX_MCAST_FILTER_CNT + 1, groups), EFI_INVALID_PARAMETER);
  std::copy(kOther.begin(), kOther.end(), groups[0].Addr);  // not a group address
  EXPECT_EQ(Snp->ReceiveFilters(Snp, 0, 0, FALSE, 1, groups), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Snp->ReceiveFilters(Snp, 0x80, 0, FALSE, 0, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Snp->Mode->ReceiveFilterSetting, 0u);
}

TEST_F(CardTest, RuntAndOversizedFramesAreDroppedAndCounted) {
  BringUp();
  ASSERT_EQ(Snp->ReceiveFilters(Snp, EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS, 0, FALSE, 0, nullptr), EFI_SUCCESS);
  // One byte short of the 14-byte header.
  Frame runt(13, 0xFF);
  // kLongestFrame counts the header, so using it as the payload length makes the frame 14 bytes
  // too long.
  EXPECT_TRUE(Taken({runt, To(kOurs, SimpleNetworkDevice::kLongestFrame)}).empty());
  EFI_NETWORK_STATISTICS statistics{};
  UINTN size = sizeof statistics;
  ASSERT_EQ(Snp->Statistics(Snp, FALSE, &size, &statistics), EFI_SUCCESS);
  EXPECT_EQ(statistics.RxUndersizeFrames, 1u);
  EXPECT_EQ(statistics.RxOversizeFrames, 1u);
  // The longest frame taken: a full VLAN-tagged packet.
  EXPECT_EQ(Taken({To(kOurs, SimpleNetworkDevice::kLongestFrame - 14)}).size(), 1u);
}

TEST_F(CardTest, AFrameTooLongForTheBufferWaitsForALargerOne) {
  BringUp();
  ASSERT_EQ(Snp->ReceiveFilters(Snp, EFI_SIMPLE_NETWORK_RECEIVE_UNICAST, 0, FALSE, 0, nullptr), EFI_SUCCESS);
  In = {To(kOurs, 100)};
  UINT8 buffer[200];
  // Too small for the frame of 14 + 100 = 114 bytes. Receive puts the needed size here, so it has
  // to be set again before the second try.
  UINTN size = 20;
  EXPECT_EQ(Snp->Receive(Snp, nullptr, &size, buffer, nullptr, nullptr, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 114u);
  UINT32 interrupts = 0;
  ASSERT_EQ(Snp->GetStatus(Snp, &interrupts, nullptr), EFI_SUCCESS);
  // The frame still counts as received and waiting. The wire has already given it up, so the card
  // itself must hold it until the second Receive.
  EXPECT_NE(interrupts & EFI_SIMPLE_NETWORK_RECEIVE_INTERRUPT, 0u);
  size = sizeof buffer;
  UINTN header = 0;
  UINT16 type = 0;
  EXPECT_EQ(Snp->Receive(Snp, &header, &size, buffer, nullptr, nullptr, &type), EFI_SUCCESS);
  EXPECT_EQ(size, 114u);
  EXPECT_EQ(header, 14u);
  // The type is returned in host order, though the wire carries its high byte first: 88 B5 is read
  // as 0x88B5.
  EXPECT_EQ(type, 0x88B5);
}

TEST_F(CardTest, TransmitFillsTheHeaderPadsShortFramesAndGivesTheBufferBack) {
  BringUp();
  UINT8 frame[20] = {};
  EFI_MAC_ADDRESS to = {};
  std::copy(kOther.begin(), kOther.end(), to.Addr);
  UINT16 type = 0x0806;
  // A header size of 14 asks the card to write the header. With no source given it uses its own
  // address, and it puts the type in network order. The 20 bytes are padded to 60.
  ASSERT_EQ(Snp->Transmit(Snp, 14, sizeof frame, frame, nullptr, &to, &type), EFI_SUCCESS);
  ASSERT_EQ(Out.size(), 1u);
  EXPECT_EQ(Out[0].size(), 60u);
  EXPECT_EQ(Frame(Out[0].begin(), Out[0].begin() + 14),
            (Frame{0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02, 0x56, 0x59, 0x58, 0x00, 0x10, 0x08, 0x06}));
  VOID *sent = nullptr;
  ASSERT_EQ(Snp->GetStatus(Snp, nullptr, &sent), EFI_SUCCESS);
  // GetStatus hands back the very pointer given to Transmit, which tells the caller that the
  // buffer may be reused.
  EXPECT_EQ(sent, frame);
  // Filling in the header needs a destination, so leaving it out is refused.
  EXPECT_EQ(Snp->Transmit(Snp, 14, sizeof frame, frame, nullptr, nullptr, &type), EFI_INVALID_PARAMETER);
  // 10 bytes cannot hold even the 14-byte header.
  EXPECT_EQ(Snp->Transmit(Snp, 0, 10, frame, nullptr, nullptr, nullptr), EFI_BUFFER_TOO_SMALL);
}

TEST_F(CardTest, MediaStateFollowsTheCarrier) {
  BringUp();
  EFI_ADAPTER_INFORMATION_PROTOCOL *information = Card->adapterInformation();
  for (bool up : {true, false}) {
    Up = up;
    // Called after each change of the carrier and before Mode is looked at, so that MediaPresent
    // is up to date.
    ASSERT_EQ(Snp->GetStatus(Snp, nullptr, nullptr), EFI_SUCCESS);
    EXPECT_EQ(Snp->Mode->MediaPresent, up ? TRUE : FALSE);
    VOID *block = nullptr;
    UINTN size = 0;
    ASSERT_EQ(information->GetInformation(information, &gEfiAdapterInfoMediaStateGuid, &block, &size), EFI_SUCCESS);
    ASSERT_EQ(size, sizeof(EFI_ADAPTER_INFO_MEDIA_STATE));
    EXPECT_EQ(static_cast<EFI_ADAPTER_INFO_MEDIA_STATE *>(block)->MediaState, up ? EFI_SUCCESS : EFI_NO_MEDIA);
    // The information block comes from pool memory and belongs to the caller.
    Machine.BootServices()->FreePool(block);
  }
  EFI_ADAPTER_INFO_MEDIA_STATE state = {EFI_SUCCESS};
  EXPECT_EQ(information->SetInformation(information, &gEfiAdapterInfoMediaStateGuid, &state, sizeof state),
            EFI_WRITE_PROTECTED);
}

}  // namespace
