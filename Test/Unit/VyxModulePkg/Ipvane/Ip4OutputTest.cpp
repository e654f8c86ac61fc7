// The send side without the firmware: headers written, options carried per fragment, and fragments
// in their wire order.
#include <gtest/gtest.h>

#include <string>

#include "FakeMachine.h"
#include "Ip4Fragment.h"
#include "Ip4Header.h"
#include "Ip4Option.h"
#include "Ip4Packets.h"

namespace {

// Drives Ip4WriteHeader and Ip4SendPieces with a sink that takes the place of the link, and reads
// back the bytes they made. Payload builds a packet with head room, HostHeader supplies the header
// in host order, and Ip4SendPieces calls Sink::Send for each frame and Sink::Cancel after a
// failure. Sink copies a frame's bytes before releasing it, so the tests can check Frames after
// the call. The fixture resets the fake pool first and expects it empty at the end, so each test
// frees its own packets.
struct Sent {
  std::vector<UINT8> Bytes;
  bool Own;
};

struct Sink {
  std::vector<Sent> Frames;
  int FailAt = -1;  // the frame whose send fails
  std::vector<EFI_STATUS> Cancelled;

  static EFI_STATUS Send(VOID *Context, NET_PACKET *Frame, BOOLEAN Own) {
    auto *Self = static_cast<Sink *>(Context);
    // A frame that fails is neither recorded nor freed, so it stays with the sender; the pool
    // check at the end fails if the sender then forgets it.
    if (int(Self->Frames.size()) == Self->FailAt) {
      return EFI_DEVICE_ERROR;
    }
    Self->Frames.push_back({PacketBytes(Frame), Own != FALSE});
    if (Own) {
      NetBufferFree(Frame);  // as the frame's completion would
    }
    return EFI_SUCCESS;
  }
  static VOID Cancel(VOID *Context, NET_PACKET *, EFI_STATUS Status) {
    static_cast<Sink *>(Context)->Cancelled.push_back(Status);
  }
  IP4_FRAME_SINK Get() { return {Send, Cancel, this}; }
};

IP4_HEADER HostHeader(UINT8 Protocol = 17) {
  IP4_HEADER Head{};
  Head.Tos = 0;
  Head.Id = 0x4321;
  Head.Ttl = 64;
  Head.Protocol = Protocol;
  Head.Src = 0x0A000005;
  Head.Dst = 0x0A000002;
  return Head;
}

NET_PACKET *Payload(UINT32 Size) {
  NET_PACKET *Packet = NetBufferAllocate(IP4_HEADROOM + Size);
  NetBufferReserveHead(Packet, IP4_HEADROOM);
  const std::vector<UINT8> Bytes = Pattern(Size);
  __builtin_memcpy(NetBufferAllocSpace(Packet, Size, FALSE), Bytes.data(), Size);
  return Packet;
}

UINT16 Field(const std::vector<UINT8> &Bytes, size_t At) {
  return UINT16(Bytes[At] << 8 | Bytes[At + 1]);
}

class Ip4Output : public testing::Test {
 protected:
  Ip4Output() { FakeMachine::Get().Reset(); }
  ~Ip4Output() override { EXPECT_TRUE(FakeMachine::Get().Live.empty()) << "pool leaked"; }
};

TEST_F(Ip4Output, AWrittenHeaderPassesTheReceiveChecks) {
  NET_PACKET *Packet = Payload(100);
  IP4_HEADER Head = HostHeader();
  // The five option bytes are padded to eight, so the header is 28 bytes, or 7 words, and with 100
  // bytes of data the total is 128.
  const UINT8 Options[] = {IP4_OPTION_NOP, 0x94, 4, 0, 0};
  ASSERT_EQ(Ip4WriteHeader(Packet, &Head, Options, sizeof(Options)), EFI_SUCCESS);
  const std::vector<UINT8> Wire = PacketBytes(Packet);
  EXPECT_EQ(Wire[0], 0x47);
  EXPECT_EQ(Field(Wire, 2), 128);
  EXPECT_EQ(std::vector<UINT8>(Wire.begin() + 20, Wire.begin() + 28),
            (std::vector<UINT8>{IP4_OPTION_NOP, 0x94, 4, 0, 0, IP4_OPTION_EOP, 0, 0}));
  NetBufferFree(Packet);
  NET_PACKET *Back = Received(Wire);
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->Ip.Ip4->Id, 0x4321);
  EXPECT_EQ(Back->Ip.Ip4->Dst, 0x0A000002u);
  EXPECT_EQ(PacketBytes(Back), Pattern(100));
  NetBufferFree(Back);

  NET_PACKET *NoRoom = NetBufferAllocate(10);
  EXPECT_EQ(Ip4WriteHeader(NoRoom, &Head, nullptr, 0), EFI_BAD_BUFFER_SIZE);
  NetBufferFree(NoRoom);
}

TEST_F(Ip4Output, A3000BytePayloadOnA1500ByteLinkGoesLastPieceFirst) {
  NET_PACKET *Packet = Payload(3000);
  IP4_HEADER Head = HostHeader();
  Sink Frames;
  ASSERT_EQ(Ip4SendPieces(Packet, &Head, nullptr, 0, 1500, FALSE, Frames.Get()), EFI_SUCCESS);
  ASSERT_EQ(Frames.Frames.size(), 3u);
  // The link leaves 1480 bytes per piece, so the pieces start at 0, 1480 and 2960 and the last
  // holds 40. The pieces sent earlier belong to the sink, while the one at offset 0 goes last and
  // stays with the caller, which frees Packet.
  struct Expect {
    UINT16 Length, Fragment;
    bool Own;
  } Expected[] = {{60, 2960 / 8, true}, {1500, IP4_HEAD_MF_MASK | 1480 / 8, true}, {1500, IP4_HEAD_MF_MASK, false}};
  std::vector<UINT8> Joined(3000);
  for (size_t Index = 0; Index < 3; Index++) {
    const std::vector<UINT8> &Wire = Frames.Frames[Index].Bytes;
    EXPECT_EQ(Field(Wire, 2), Expected[Index].Length) << Index;
    EXPECT_EQ(Field(Wire, 6), Expected[Index].Fragment) << Index;
    EXPECT_EQ(Frames.Frames[Index].Own, Expected[Index].Own) << Index;
    EXPECT_EQ(NetBlockChecksum(Wire.data(), 20), 0xFFFF);
    std::copy(Wire.begin() + 20, Wire.end(), Joined.begin() + (Field(Wire, 6) & IP4_HEAD_OFFSET_MASK) * 8);
  }
  EXPECT_EQ(Joined, Pattern(3000));
  NetBufferFree(Packet);
}

TEST_F(Ip4Output, OnlyCopiedOptionsGoIntoTheLaterFragments) {
  NET_PACKET *Packet = Payload(100);
  IP4_HEADER Head = HostHeader();
  const UINT8 Options[] = {IP4_OPTION_NOP, 0x94, 4, 0, 0, 0x44, 2, IP4_OPTION_EOP};
  Sink Frames;
  // With 28 bytes of header a 76-byte link takes 48 bytes per piece, so 100 bytes go as 48, 48 and
  // 4. Type 0x94 has the copy bit 0x80 and is repeated in the later pieces; 0x44 lacks it and
  // appears in the first alone.
  ASSERT_EQ(Ip4SendPieces(Packet, &Head, Options, sizeof(Options), 76, FALSE, Frames.Get()), EFI_SUCCESS);
  ASSERT_EQ(Frames.Frames.size(), 3u);
  // Later fragments: NOP and the copied router alert, an end-of-options byte, zeros to the boundary.
  const std::vector<UINT8> &Later = Frames.Frames[0].Bytes;
  EXPECT_EQ(Later[0], 0x47);
  EXPECT_EQ(std::vector<UINT8>(Later.begin() + 20, Later.begin() + 28),
            (std::vector<UINT8>{IP4_OPTION_NOP, 0x94, 4, 0, 0, IP4_OPTION_EOP, 0, 0}));
  const std::vector<UINT8> &First = Frames.Frames[2].Bytes;
  EXPECT_EQ(First[0], 0x47);
  EXPECT_EQ(std::vector<UINT8>(First.begin() + 20, First.begin() + 28),
            (std::vector<UINT8>{IP4_OPTION_NOP, 0x94, 4, 0, 0, 0x44, 2, IP4_OPTION_EOP}));
  NetBufferFree(Packet);
}

TEST_F(Ip4Output, ARawDatagramTooLargeOrAFailedPieceSendsNothingThatStays) {
  // With its 20-byte header this makes 1501, one byte over the link, and TRUE below forbids
  // cutting it.
  NET_PACKET *Packet = Payload(1481);
  IP4_HEADER Head = HostHeader();
  Sink Frames;
  EXPECT_EQ(Ip4SendPieces(Packet, &Head, nullptr, 0, 1500, TRUE, Frames.Get()), EFI_BAD_BUFFER_SIZE);
  EXPECT_TRUE(Frames.Frames.empty());
  NetBufferFree(Packet);

  Packet = Payload(4000);
  // 4000 bytes make three pieces. The second send fails, so the third is never tried, and a single
  // Cancel withdraws the one already sent.
  Frames.FailAt = 1;
  EXPECT_EQ(Ip4SendPieces(Packet, &Head, nullptr, 0, 1500, FALSE, Frames.Get()), EFI_DEVICE_ERROR);
  EXPECT_EQ(Frames.Frames.size(), 1u);
  EXPECT_EQ(Frames.Cancelled, std::vector<EFI_STATUS>{EFI_DEVICE_ERROR});
  NetBufferFree(Packet);
}

}  // namespace
