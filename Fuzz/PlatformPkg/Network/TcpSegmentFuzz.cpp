// Any bytes as TCP segments for an established connection: the parser keeps to the segment, and the
// connection's queues, windows, the data it keeps ahead of a gap and what it sends stay within their bounds
// whatever the peer says.
#include <Library/BaseMemoryLib.h>
#include <TcpConnection.h>

#include <cstdlib>
#include <vector>

#include "FakeMachine.h"

namespace {

const UINT8 kLocal[4] = {10, 251, 0, 2};
const UINT8 kRemote[4] = {10, 251, 0, 1};

VOID Check(VOID *, CONST UINT8 *Bytes, UINT32 Length) {
  TCP_SEGMENT Segment;
  if (Length > TCP_MAX_HEADER_SIZE + 1500 || !TcpParseSegment(Bytes, Length, kLocal, kRemote, &Segment)) {
    std::abort();  // what we send must be a well-formed segment
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const UINT8 *Data, UINTN Size) {
  FakeMachine::Get().Reset();
  TCP_CONNECTION C;
  if (!TcpConnectionInit(&C, 4096, 4096, 1460, Check, nullptr)) {
    return 0;
  }
  CopyMem(C.Local, kLocal, 4);
  CopyMem(C.Remote, kRemote, 4);
  C.LocalPort = 49152;
  C.RemotePort = 3260;
  TcpOpen(&C, 1000, 3, 0);
  TCP_SEGMENT SynAck = {};
  SynAck.SourcePort = 3260;
  SynAck.DestinationPort = 49152;
  SynAck.Seq = 7000;
  SynAck.Ack = 1001;
  SynAck.Flags = TCP_SYN | TCP_ACK;
  SynAck.Window = 2000;
  SynAck.WindowScale = TCP_NO_WINDOW_SCALE;
  TcpInput(&C, SynAck, 1);
  const UINT8 Payload[3000] = {};
  TcpQueue(&C, Payload, sizeof(Payload));
  TcpFlush(&C);
  // Each input: a 2-byte length, then that many bytes of segment; between them time passes.
  UINT64 Now = 2;
  for (UINTN Offset = 0; Offset + 2 <= Size;) {
    UINTN Length = static_cast<UINTN>(Data[Offset] << 8 | Data[Offset + 1]) % 1600;
    Offset += 2;
    Length = Length < Size - Offset ? Length : Size - Offset;
    std::vector<UINT8> Bytes(Data + Offset, Data + Offset + Length);
    Offset += Length;
    TCP_SEGMENT Segment;
    if (TcpParseSegment(Bytes.data(), static_cast<UINT32>(Length), kRemote, kLocal, &Segment)) {
      if (Segment.Data < Bytes.data() || Segment.Data + Segment.DataLength != Bytes.data() + Length) {
        std::abort();
      }
    } else {
      // Unchecked fields still go in: a fuzzer cannot forge checksums, and the engine must not rely on them.
      if (Length < TCP_HEADER_SIZE) {
        continue;
      }
      Segment = {};
      Segment.Seq = static_cast<UINT32>(Bytes[4] << 24 | Bytes[5] << 16 | Bytes[6] << 8 | Bytes[7]);
      if ((Bytes[12] & 1) != 0) {
        Segment.Seq = C.RcvNxt + Segment.Seq % 8192;  // in or near the window: the queue kept ahead of a gap
      }
      Segment.Ack = static_cast<UINT32>(Bytes[8] << 24 | Bytes[9] << 16 | Bytes[10] << 8 | Bytes[11]);
      Segment.Flags = Bytes[13] & 0x3F;
      Segment.Window = static_cast<UINT16>(Bytes[14] << 8 | Bytes[15]);
      Segment.WindowScale = TCP_NO_WINDOW_SCALE;
      Segment.Data = Bytes.data() + TCP_HEADER_SIZE;
      Segment.DataLength = static_cast<UINT32>(Length - TCP_HEADER_SIZE);
    }
    TcpInput(&C, Segment, Now);
    TcpFlush(&C);
    UINT8 Taken[512];
    TcpTake(&C, Taken, Bytes.empty() ? 0 : Bytes[0] % sizeof(Taken));
    Now += Bytes.empty() ? 1 : Bytes.back() * 10U;
    TcpTimer(&C, Now);
    BOOLEAN AheadInOrder = C.AheadCount <= TCP_MAX_OUT_OF_ORDER;
    for (UINT32 Index = 0; AheadInOrder && Index < C.AheadCount; Index++) {
      const TCP_RANGE &Range = C.Ahead[Index];
      AheadInOrder = TcpSeqLt(C.RcvNxt, Range.Start) && TcpSeqLt(Range.Start, Range.End) &&
                     Range.End - C.RcvNxt <= C.Rx.Size - C.Rx.Count &&
                     (Index == 0 || TcpSeqLt(C.Ahead[Index - 1].End, Range.Start));
    }
    if (!AheadInOrder || C.Rx.Count > C.Rx.Size || C.Tx.Count > C.Tx.Size ||
        (C.State != TcpClosed && C.State != TcpSynSent && C.SndNxt - C.SndUna > C.Tx.Count + 1)) {
      std::abort();
    }
  }
  TcpConnectionFree(&C);
  return 0;
}
