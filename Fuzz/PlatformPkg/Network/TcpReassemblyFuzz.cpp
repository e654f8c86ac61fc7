// One byte stream from the peer cut into pieces that arrive in any order, overlapping and repeated: what
// the connection hands on is the stream, in order, without a byte lost or changed, and once the peer sends
// it all again in order every byte has arrived.
#include <Library/BaseMemoryLib.h>
#include <TcpConnection.h>

#include <cstdlib>
#include <vector>

#include "FakeMachine.h"

namespace {

const UINT8 kLocal[4] = {10, 251, 0, 2};
const UINT8 kRemote[4] = {10, 251, 0, 1};
constexpr UINT32 kStreamSize = 16384;
constexpr UINT32 kQueueSize = 4096;

VOID Discard(VOID *, CONST UINT8 *, UINT32) {}

UINT8 StreamByte(UINT32 Offset) {
  return static_cast<UINT8>(Offset * 131 + (Offset >> 8));
}

struct Peer {
  TCP_CONNECTION *C;
  UINT32 Iss;
  std::vector<UINT8> Stream;
  UINT32 Taken = 0;

  VOID Send(UINT32 Offset, UINT32 Length) {
    Offset %= kStreamSize;
    Length = Length < kStreamSize - Offset ? Length : kStreamSize - Offset;
    TCP_SEGMENT Segment = {};
    Segment.SourcePort = 3260;
    Segment.DestinationPort = 49152;
    Segment.Seq = Iss + 1 + Offset;
    Segment.Ack = C->SndNxt;
    Segment.Flags = TCP_ACK;
    Segment.Window = 8192;
    Segment.WindowScale = TCP_NO_WINDOW_SCALE;
    Segment.Data = Stream.data() + Offset;
    Segment.DataLength = Length;
    TcpInput(C, Segment, 1);
    TcpFlush(C);
  }

  VOID Take(UINT32 Length) {
    std::vector<UINT8> Bytes(Length);
    const UINT32 Got = TcpTake(C, Bytes.data(), Length);
    if (Got > Length || Taken + Got > kStreamSize || CompareMem(Bytes.data(), Stream.data() + Taken, Got) != 0) {
      std::abort();  // a byte handed on out of order, or one that was never sent
    }
    Taken += Got;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const UINT8 *Data, UINTN Size) {
  if (Size < 4) {
    return 0;
  }
  FakeMachine::Get().Reset();
  TCP_CONNECTION C;
  if (!TcpConnectionInit(&C, 1024, kQueueSize, 1460, Discard, nullptr)) {
    return 0;
  }
  CopyMem(C.Local, kLocal, 4);
  CopyMem(C.Remote, kRemote, 4);
  C.LocalPort = 49152;
  C.RemotePort = 3260;
  TcpOpen(&C, 1000, 3, 0);
  // The peer's first sequence number comes from the input, so pieces meet the wrap of the sequence space.
  Peer Sender{&C, static_cast<UINT32>(Data[0] << 24 | Data[1] << 16 | Data[2] << 8 | Data[3]), {}};
  Sender.Stream.resize(kStreamSize);
  for (UINT32 Index = 0; Index < kStreamSize; Index++) {
    Sender.Stream[Index] = StreamByte(Index);
  }
  TCP_SEGMENT SynAck = {};
  SynAck.SourcePort = 3260;
  SynAck.DestinationPort = 49152;
  SynAck.Seq = Sender.Iss;
  SynAck.Ack = 1001;
  SynAck.Flags = TCP_SYN | TCP_ACK;
  SynAck.Window = 8192;
  SynAck.WindowScale = TCP_NO_WINDOW_SCALE;
  TcpInput(&C, SynAck, 1);
  if (C.State != TcpEstablished) {
    std::abort();
  }
  // Each piece: 2 bytes of offset into the stream, 2 of length (up to 1600), 1 of how much to take after.
  for (UINTN Offset = 4; Offset + 5 <= Size; Offset += 5) {
    Sender.Send(static_cast<UINT32>(Data[Offset] << 8 | Data[Offset + 1]),
                static_cast<UINT32>(Data[Offset + 2] << 8 | Data[Offset + 3]) % 1600);
    Sender.Take(Data[Offset + 4] * 16U);
  }
  // The whole stream again in order, from what the peer has seen acknowledged, as a peer resends.
  for (UINT32 Round = 0; Sender.Taken < kStreamSize && Round < 4 * kStreamSize / 1000; Round++) {
    Sender.Send(C.RcvNxt - Sender.Iss - 1, 1000);
    Sender.Take(kQueueSize);
  }
  if (Sender.Taken != kStreamSize) {
    std::abort();  // bytes the peer sent that never arrived
  }
  TcpConnectionFree(&C);
  return 0;
}
