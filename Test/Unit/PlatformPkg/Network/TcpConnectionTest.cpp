// One connection against a scripted peer: the handshake and its options, sending within the window with
// retransmission and back-off, receiving in order with short reads and window updates, both closes,
// resets, and sequence numbers that wrap.
#include <TcpConnection.h>
#include <Library/BaseMemoryLib.h>
#include <gtest/gtest.h>

#include <vector>

#include "FakeMachine.h"

namespace {

const UINT8 kLocal[4] = {10, 251, 0, 2};
const UINT8 kRemote[4] = {10, 251, 0, 1};
constexpr UINT32 kPeerIss = 5000;

struct Sent {
  TCP_SEGMENT Segment;
  std::vector<UINT8> Data;
};

class TcpConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeMachine::Get().Reset();
    ASSERT_TRUE(TcpConnectionInit(&C, 8192, 4096, 1000, Capture, this));
    CopyMem(C.Local, kLocal, 4);
    CopyMem(C.Remote, kRemote, 4);
    C.LocalPort = 49152;
    C.RemotePort = 3260;
  }
  void TearDown() override {
    TcpConnectionFree(&C);
    EXPECT_TRUE(FakeMachine::Get().Live.empty());
  }

  static VOID Capture(VOID *Context, CONST UINT8 *Bytes, UINT32 Length) {
    auto *Test = static_cast<TcpConnectionTest *>(Context);
    TCP_SEGMENT Segment;
    // What goes out must read back as the peer would read it.
    ASSERT_TRUE(TcpParseSegment(Bytes, Length, kLocal, kRemote, &Segment));
    Test->Out.push_back({Segment, std::vector<UINT8>(Segment.Data, Segment.Data + Segment.DataLength)});
  }

  // A segment from the peer, at its next sequence number unless Seq is given.
  void Peer(UINT8 Flags, const std::vector<UINT8> &Data = {}, UINT16 Window = 8192, INT64 Seq = -1) {
    TCP_SEGMENT Segment = {};
    Segment.SourcePort = 3260;
    Segment.DestinationPort = 49152;
    Segment.Seq = Seq < 0 ? PeerNext : static_cast<UINT32>(Seq);
    Segment.Ack = PeerAck;
    Segment.Flags = Flags;
    Segment.Window = Window;
    Segment.WindowScale = TCP_NO_WINDOW_SCALE;
    Segment.Data = Data.data();
    Segment.DataLength = static_cast<UINT32>(Data.size());
    TcpInput(&C, Segment, Now);
    if (Seq < 0) {
      PeerNext += TcpSequenceLength(Segment);
    }
    TcpFlush(&C);
  }

  // Through the handshake: the peer offers an MSS of 536, a scale of 0.
  void Establish(UINT32 Iss = 100) {
    TcpOpen(&C, Iss, 3, Now);
    ASSERT_EQ(Out.size(), 1U);
    EXPECT_EQ(Out[0].Segment.Flags, TCP_SYN);
    EXPECT_EQ(Out[0].Segment.Mss, 1000);
    EXPECT_EQ(Out[0].Segment.WindowScale, 0);  // 4096 bytes need no scale
    PeerAck = Iss + 1;
    TCP_SEGMENT SynAck = {};
    SynAck.SourcePort = 3260;
    SynAck.DestinationPort = 49152;
    SynAck.Seq = kPeerIss;
    SynAck.Ack = PeerAck;
    SynAck.Flags = TCP_SYN | TCP_ACK;
    SynAck.Window = 8192;
    SynAck.Mss = 536;
    SynAck.WindowScale = 0;
    TcpInput(&C, SynAck, Now);
    TcpFlush(&C);
    PeerNext = kPeerIss + 1;
    ASSERT_EQ(C.State, TcpEstablished);
    ASSERT_EQ(Out.size(), 2U);
    EXPECT_EQ(Out[1].Segment.Flags, TCP_ACK);
    EXPECT_EQ(Out[1].Segment.Ack, kPeerIss + 1);
    Out.clear();
  }

  std::vector<UINT8> Pattern(size_t Size) {
    std::vector<UINT8> Bytes(Size);
    for (size_t Index = 0; Index < Size; Index++) {
      Bytes[Index] = static_cast<UINT8>(Index * 7 + 1);
    }
    return Bytes;
  }

  TCP_CONNECTION C;
  std::vector<Sent> Out;
  UINT32 PeerNext = 0;
  UINT32 PeerAck = 0;
  UINT64 Now = 1000;
};

TEST_F(TcpConnectionTest, ARefusedOrUnansweredConnectReportsWhy) {
  TcpOpen(&C, 100, 2, Now);
  TcpTimer(&C, Now + 999);
  EXPECT_EQ(Out.size(), 1U);
  TcpTimer(&C, Now + 1000);
  TcpTimer(&C, Now + 1000 + 2000);
  ASSERT_EQ(Out.size(), 3U);  // the SYN again after 1 s, then after 2 s more
  EXPECT_EQ(Out[2].Segment.Flags, TCP_SYN);
  TcpTimer(&C, Now + 1000 + 2000 + 4000);
  EXPECT_EQ(C.State, TcpClosed);
  EXPECT_EQ(C.Error, EFI_TIMEOUT);

  Out.clear();
  TcpOpen(&C, 100, 2, Now);
  PeerAck = 99;  // an acknowledgement of nothing we sent gets a reset, and the attempt goes on
  Peer(TCP_RST | TCP_ACK);
  EXPECT_EQ(C.State, TcpSynSent);
  PeerAck = 101;
  Peer(TCP_RST | TCP_ACK);
  EXPECT_EQ(C.State, TcpClosed);
  EXPECT_EQ(C.Error, EFI_CONNECTION_REFUSED);
}

TEST_F(TcpConnectionTest, DataGoesOutInSegmentsWithinTheWindowAndAgainAfterATimeout) {
  Establish();
  const std::vector<UINT8> Data = Pattern(3000);
  EXPECT_EQ(TcpQueue(&C, Data.data(), 3000), 3000U);
  PeerAck = 101;
  Peer(TCP_ACK, {}, 1500);  // a window of 1500 bytes
  TcpFlush(&C);
  ASSERT_EQ(Out.size(), 3U);  // 536 + 536 + 428
  EXPECT_EQ(Out[0].Data.size(), 536U);
  EXPECT_EQ(Out[2].Data.size(), 428U);
  EXPECT_EQ(Out[2].Segment.Flags, TCP_ACK);  // more is queued: no push yet
  Out.clear();
  PeerAck = 101 + 1500;
  Peer(TCP_ACK, {}, 8192);
  ASSERT_EQ(Out.size(), 3U);
  EXPECT_EQ(Out[2].Segment.Flags, TCP_ACK | TCP_PSH);  // the last of what was queued
  EXPECT_EQ(Out[2].Segment.Seq + Out[2].Data.size(), 101U + 3000);
  Out.clear();
  // Nothing more comes back: the oldest segment again after the timeout, then after twice as long.
  const UINT32 Rto = C.Rto;
  TcpTimer(&C, Now + Rto - 1);
  EXPECT_TRUE(Out.empty());
  TcpTimer(&C, Now + Rto);
  ASSERT_EQ(Out.size(), 1U);
  EXPECT_EQ(Out[0].Segment.Seq, 101U + 1500);
  EXPECT_EQ(Out[0].Data, std::vector<UINT8>(Data.begin() + 1500, Data.begin() + 2036));
  TcpTimer(&C, Now + 3 * Rto - 1);
  EXPECT_EQ(Out.size(), 1U);
  TcpTimer(&C, Now + 3 * Rto);
  EXPECT_EQ(Out.size(), 2U);
  // The acknowledgement of the resent segment brings the rest after it.
  Out.clear();
  Now += 3 * Rto;
  PeerAck = 101 + 2036;
  Peer(TCP_ACK);
  ASSERT_EQ(Out.size(), 2U);
  EXPECT_EQ(Out[0].Segment.Seq, 101U + 2036);
  PeerAck = 101 + 3000;
  Peer(TCP_ACK);
  EXPECT_EQ(C.Tx.Count, 0U);
  EXPECT_EQ(C.RetransmitAt, 0U);
}

TEST_F(TcpConnectionTest, ThreeDuplicateAcknowledgementsResendAtOnce) {
  Establish();
  const std::vector<UINT8> Data = Pattern(2000);
  TcpQueue(&C, Data.data(), 2000);
  TcpFlush(&C);
  Out.clear();
  PeerAck = 101 + 536;
  Peer(TCP_ACK);
  Peer(TCP_ACK);
  Peer(TCP_ACK);
  EXPECT_TRUE(Out.empty());
  Peer(TCP_ACK);
  ASSERT_EQ(Out.size(), 1U);
  EXPECT_EQ(Out[0].Segment.Seq, 101U + 536);
}

TEST_F(TcpConnectionTest, ReceivedDataIsTakenInOrderInShortReads) {
  Establish();
  const std::vector<UINT8> Data = Pattern(3000);
  PeerAck = 101;
  // Out of order: kept aside, and our acknowledgement says what we still wait for.
  Peer(TCP_ACK, std::vector<UINT8>(Data.begin() + 1000, Data.end()), 8192, kPeerIss + 1 + 1000);
  ASSERT_EQ(Out.size(), 1U);
  EXPECT_EQ(Out[0].Segment.Ack, kPeerIss + 1);
  EXPECT_EQ(C.Rx.Count, 0U);
  Peer(TCP_ACK, std::vector<UINT8>(Data.begin(), Data.begin() + 1000));
  EXPECT_EQ(Out.back().Segment.Ack, kPeerIss + 1 + 3000);  // the gap filled joins what was kept
  Peer(TCP_ACK | TCP_PSH, std::vector<UINT8>(Data.begin() + 1000, Data.end()));
  // 3000 bytes offered to a 4096-byte queue; the window we advertise shrinks.
  EXPECT_EQ(Out.back().Segment.Ack, kPeerIss + 1 + 3000);
  EXPECT_EQ(Out.back().Segment.Window, 4096 - 3000);
  // More than the window holds: what fits is taken, the rest the peer sends again.
  Peer(TCP_ACK, Pattern(2000));
  EXPECT_EQ(C.Rx.Count, 4096U);
  EXPECT_EQ(Out.back().Segment.Window, 0);
  PeerNext = kPeerIss + 1 + 4096;
  std::vector<UINT8> Read(100);
  Out.clear();
  EXPECT_EQ(TcpTake(&C, Read.data(), 100), 100U);
  EXPECT_EQ(Read, std::vector<UINT8>(Data.begin(), Data.begin() + 100));
  TcpFlush(&C);
  EXPECT_TRUE(Out.empty());  // 100 bytes of room is not worth a segment
  std::vector<UINT8> Rest(5000);
  EXPECT_EQ(TcpTake(&C, Rest.data(), 5000), 3996U);
  TcpFlush(&C);
  ASSERT_EQ(Out.size(), 1U);  // the window update
  EXPECT_EQ(Out[0].Segment.Window, 4096);
}

TEST_F(TcpConnectionTest, OutOfOrderSegmentsWaitInABoundedQueueUntilTheGapIsFilled) {
  Establish();
  const std::vector<UINT8> Data = Pattern(4096);
  PeerAck = 101;
  auto Send = [&](size_t From, size_t To) {
    Peer(TCP_ACK, std::vector<UINT8>(Data.begin() + From, Data.begin() + To), 8192,
         kPeerIss + 1 + static_cast<UINT32>(From));
  };
  // Apart, overlapping, touching and repeated pieces after a gap of 100 bytes; none is taken yet.
  Send(300, 400);
  Send(200, 250);
  Send(350, 500);
  Send(250, 300);
  Send(200, 250);
  Send(700, 800);
  EXPECT_EQ(C.Rx.Count, 0U);
  EXPECT_EQ(C.AheadCount, 2U);
  // As many more apart as there are ranges; the next one apart is dropped, one that touches is merged.
  for (size_t Start = 1000; C.AheadCount < TCP_MAX_OUT_OF_ORDER; Start += 200) {
    Send(Start, Start + 100);
  }
  Send(3000, 3100);
  EXPECT_EQ(C.AheadCount, TCP_MAX_OUT_OF_ORDER);
  Send(800, 900);
  // Past the window nothing is kept.
  Peer(TCP_ACK, Pattern(10), 8192, kPeerIss + 1 + 4096);
  Send(0, 200);
  EXPECT_EQ(Out.back().Segment.Ack, kPeerIss + 1 + 500);
  Send(500, 700);
  EXPECT_EQ(Out.back().Segment.Ack, kPeerIss + 1 + 900);
  Send(900, 4096);  // over all that is kept, and the dropped piece again
  EXPECT_EQ(C.AheadCount, 0U);
  EXPECT_EQ(Out.back().Segment.Ack, kPeerIss + 1 + 4096);
  std::vector<UINT8> Read(4096);
  EXPECT_EQ(TcpTake(&C, Read.data(), 4096), 4096U);
  EXPECT_EQ(Read, Data);
}

TEST_F(TcpConnectionTest, AnOrderlyCloseFromEitherSide) {
  Establish();
  PeerAck = 101;
  Peer(TCP_ACK | TCP_FIN, {1, 2, 3});
  EXPECT_EQ(C.State, TcpCloseWait);
  EXPECT_TRUE(TcpReceiveEnded(C));
  EXPECT_EQ(Out.back().Segment.Ack, kPeerIss + 1 + 4);
  TcpShutdown(&C);
  TcpFlush(&C);
  EXPECT_EQ(C.State, TcpLastAck);
  EXPECT_EQ(Out.back().Segment.Flags, TCP_FIN | TCP_ACK);
  PeerAck = 102;
  Peer(TCP_ACK);
  EXPECT_EQ(C.State, TcpClosed);
  EXPECT_EQ(C.Error, EFI_SUCCESS);

  // Ours first: the queued data, then the FIN; the peer's FIN leads to the time-wait and its end.
  Out.clear();
  PeerNext = PeerAck = 0;
  Establish(7000);
  const std::vector<UINT8> Data = Pattern(10);
  TcpQueue(&C, Data.data(), 10);
  TcpShutdown(&C);
  TcpFlush(&C);
  ASSERT_EQ(Out.size(), 2U);
  EXPECT_EQ(Out[1].Segment.Flags, TCP_FIN | TCP_ACK);
  EXPECT_EQ(Out[1].Segment.Seq, 7001U + 10);
  EXPECT_EQ(C.State, TcpFinWait1);
  EXPECT_EQ(TcpQueue(&C, Data.data(), 10), 0U);  // nothing more after the FIN
  PeerAck = 7001 + 11;
  Peer(TCP_ACK);
  EXPECT_EQ(C.State, TcpFinWait2);
  Peer(TCP_ACK | TCP_FIN);
  EXPECT_EQ(C.State, TcpTimeWait);
  TcpTimer(&C, Now + TCP_TIME_WAIT_MS);
  EXPECT_EQ(C.State, TcpClosed);
}

TEST_F(TcpConnectionTest, OnlyAResetAtTheNextSequenceNumberEndsTheConnection) {
  Establish();
  PeerAck = 101;
  Peer(TCP_RST, {}, 8192, kPeerIss + 1 + 10);  // in the window, not exact: a challenge acknowledgement
  EXPECT_EQ(C.State, TcpEstablished);
  ASSERT_EQ(Out.size(), 1U);
  EXPECT_EQ(Out[0].Segment.Ack, kPeerIss + 1);
  Peer(TCP_RST, {}, 8192, kPeerIss + 1 + 100000);  // outside it: ignored
  EXPECT_EQ(C.State, TcpEstablished);
  Peer(TCP_RST);
  EXPECT_EQ(C.State, TcpClosed);
  EXPECT_EQ(C.Error, EFI_CONNECTION_RESET);
}

TEST_F(TcpConnectionTest, AnAbortSendsAResetAndTooManyRetriesAbort) {
  Establish();
  Out.clear();
  TcpAbort(&C, EFI_ABORTED);
  ASSERT_EQ(Out.size(), 1U);
  EXPECT_EQ(Out[0].Segment.Flags, TCP_RST | TCP_ACK);
  EXPECT_EQ(C.Error, EFI_ABORTED);

  Out.clear();
  PeerNext = PeerAck = 0;
  Establish();
  const std::vector<UINT8> Data = Pattern(100);
  TcpQueue(&C, Data.data(), 100);
  TcpFlush(&C);
  for (UINT64 Step = 1; Step <= 4; Step++) {
    Now += TCP_MAX_RTO_MS;
    TcpTimer(&C, Now);
  }
  EXPECT_EQ(C.State, TcpClosed);
  EXPECT_EQ(C.Error, EFI_TIMEOUT);
  EXPECT_EQ(Out.back().Segment.Flags, TCP_RST | TCP_ACK);
}

TEST_F(TcpConnectionTest, SequenceNumbersWrapOnBothSides) {
  Establish(0xFFFFFF00);
  const std::vector<UINT8> Data = Pattern(1000);
  TcpQueue(&C, Data.data(), 1000);
  TcpFlush(&C);
  ASSERT_EQ(Out.size(), 2U);
  EXPECT_EQ(Out[1].Segment.Seq, 0xFFFFFF01U + 536);
  PeerAck = 0xFFFFFF01U + 1000;  // past zero
  Peer(TCP_ACK);
  EXPECT_EQ(C.Tx.Count, 0U);
  EXPECT_EQ(C.SndUna, 0xFFFFFF01U + 1000);
}

}  // namespace
