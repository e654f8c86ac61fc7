#include "TcpConnection.h"

#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

UINT32 Min(UINT32 A, UINT32 B) {
  return A < B ? A : B;
}

// Sends one segment from our side with DataLength bytes of the send queue at Offset past SndUna.
VOID SendSegment(TCP_CONNECTION *C, UINT32 Seq, UINT8 Flags, UINT32 Offset, UINT32 DataLength) {
  TCP_SEGMENT Segment = {};
  Segment.SourcePort = C->LocalPort;
  Segment.DestinationPort = C->RemotePort;
  Segment.Seq = Seq;
  Segment.Flags = Flags;
  Segment.WindowScale = TCP_NO_WINDOW_SCALE;
  if ((Flags & TCP_SYN) != 0) {
    Segment.Mss = C->LocalMss;
    Segment.WindowScale = C->RcvScale;
  }
  UINT32 Window = C->Rx.Size - C->Rx.Count;
  if ((Flags & TCP_ACK) != 0) {
    Segment.Ack = C->RcvNxt;
    C->AckPending = FALSE;
  }
  // The window in a SYN is never scaled.
  const UINT8 Scale = (Flags & TCP_SYN) != 0 ? 0 : C->RcvScale;
  Window = Min(Window >> Scale, 0xFFFF);
  Segment.Window = static_cast<UINT16>(Window);
  if ((Flags & TCP_SYN) == 0 && TcpSeqLt(C->RcvEdge, C->RcvNxt + (Window << Scale))) {
    C->RcvEdge = C->RcvNxt + (Window << Scale);
  }
  UINT8 *Data = C->Scratch + TCP_MAX_HEADER_SIZE;
  DataLength = TcpRingPeek(&C->Tx, Offset, Data, DataLength);
  Segment.DataLength = DataLength;
  BOOLEAN Odd = FALSE;
  const UINT32 DataSum = TcpChecksumAdd(0, Data, DataLength, &Odd);
  UINT8 Header[TCP_MAX_HEADER_SIZE];
  const UINT32 HeaderLength = TcpWriteHeader(Segment, C->Local, C->Remote, DataSum, Header);
  UINT8 *Start = Data - HeaderLength;
  CopyMem(Start, Header, HeaderLength);
  C->Output(C->Context, Start, HeaderLength + DataLength);
}

VOID ArmRetransmit(TCP_CONNECTION *C) {
  C->RetransmitAt = C->Now + C->Rto;
}

VOID Close(TCP_CONNECTION *C, EFI_STATUS Error) {
  C->State = TcpClosed;
  C->Error = Error;
  C->RetransmitAt = 0;
}

// The round-trip estimate of the standard retransmission timer, from one timed segment at a time.
VOID SampleRtt(TCP_CONNECTION *C, UINT32 Ack) {
  if (C->TimedAt == 0 || TcpSeqLe(Ack, C->TimedSeq)) {
    return;
  }
  const UINT32 Rtt = static_cast<UINT32>(C->Now - C->TimedAt);
  C->TimedAt = 0;
  if (C->Srtt == 0) {
    C->Srtt = Rtt + 1;
    C->RttVar = Rtt / 2;
  } else {
    const UINT32 Delta = C->Srtt > Rtt ? C->Srtt - Rtt : Rtt - C->Srtt;
    C->RttVar = (3 * C->RttVar + Delta) / 4;
    C->Srtt = (7 * C->Srtt + Rtt) / 8 + 1;
  }
  UINT32 Rto = C->Srtt + 4 * C->RttVar;
  Rto = Rto < TCP_MIN_RTO_MS ? TCP_MIN_RTO_MS : Rto;
  C->Rto = Rto > TCP_MAX_RTO_MS ? TCP_MAX_RTO_MS : Rto;
}

// The bytes of the send queue not yet sent.
UINT32 Unsent(CONST TCP_CONNECTION *C) {
  const UINT32 InFlight = C->SndNxt - C->SndUna - (C->FinSent ? 1 : 0) - (C->State == TcpSynSent ? 1 : 0);
  return C->Tx.Count > InFlight ? C->Tx.Count - InFlight : 0;
}

VOID SynSentInput(TCP_CONNECTION *C, CONST TCP_SEGMENT &S) {
  const BOOLEAN HasAck = (S.Flags & TCP_ACK) != 0;
  if (HasAck && (TcpSeqLe(S.Ack, C->Iss) || TcpSeqLt(C->SndNxt, S.Ack))) {
    if ((S.Flags & TCP_RST) == 0) {
      TcpAnswerReset(S, C->Local, C->Remote, C->Output, C->Context);
    }
    return;
  }
  if ((S.Flags & TCP_RST) != 0) {
    if (HasAck) {
      Close(C, EFI_CONNECTION_REFUSED);
    }
    return;
  }
  if ((S.Flags & TCP_SYN) == 0 || !HasAck) {
    return;  // no simultaneous open
  }
  C->RcvNxt = S.Seq + 1;
  C->RcvEdge = C->RcvNxt;
  C->SndUna = S.Ack;
  SampleRtt(C, S.Ack);
  const UINT32 PeerMss = S.Mss != 0 ? S.Mss : TCP_DEFAULT_MSS;
  C->Mss = static_cast<UINT16>(Min(PeerMss, C->LocalMss));
  if (S.WindowScale == TCP_NO_WINDOW_SCALE) {
    C->RcvScale = 0;
    C->SndScale = 0;
  } else {
    C->SndScale = S.WindowScale;
  }
  C->SndWnd = S.Window;
  C->SndWl1 = S.Seq;
  C->SndWl2 = S.Ack;
  C->State = TcpEstablished;
  C->Retries = 0;
  C->RetransmitAt = 0;
  C->AckPending = TRUE;
}

// The acknowledgement of a segment in a synchronized state; FALSE when the segment goes no further.
BOOLEAN AckInput(TCP_CONNECTION *C, CONST TCP_SEGMENT &S) {
  if (TcpSeqLt(C->SndNxt, S.Ack)) {
    C->AckPending = TRUE;  // acknowledges what we never sent
    return FALSE;
  }
  const UINT32 Window = static_cast<UINT32>(S.Window) << C->SndScale;
  if (TcpSeqLt(C->SndUna, S.Ack)) {
    UINT32 Acked = S.Ack - C->SndUna;
    const BOOLEAN FinAcked = C->FinSent && S.Ack == C->SndNxt;
    TcpRingDrop(&C->Tx, Acked - (FinAcked ? 1 : 0));
    SampleRtt(C, S.Ack);
    C->SndUna = S.Ack;
    C->Retries = 0;
    C->DupAcks = 0;
    C->RetransmitAt = 0;
    if (C->SndUna != C->SndNxt) {
      ArmRetransmit(C);
    }
    if (FinAcked) {
      if (C->State == TcpFinWait1) {
        C->State = TcpFinWait2;
      } else if (C->State == TcpClosing) {
        C->State = TcpTimeWait;
        C->TimeWaitEnd = C->Now + TCP_TIME_WAIT_MS;
      } else if (C->State == TcpLastAck) {
        Close(C, EFI_SUCCESS);
        return FALSE;
      }
    }
  } else if (S.Ack == C->SndUna && S.DataLength == 0 && Window == C->SndWnd && C->SndUna != C->SndNxt &&
             (S.Flags & TCP_FIN) == 0) {
    // Three duplicates say a segment was lost while later ones arrived: send it again at once.
    if (++C->DupAcks == 3) {
      SendSegment(C, C->SndUna, TCP_ACK, 0, Min(C->Mss, C->Tx.Count));
    }
  }
  if (TcpSeqLt(C->SndWl1, S.Seq) || (C->SndWl1 == S.Seq && TcpSeqLe(C->SndWl2, S.Ack))) {
    C->SndWnd = Window;
    C->SndWl1 = S.Seq;
    C->SndWl2 = S.Ack;
  }
  return TRUE;
}

// Merges [Start, End) into the ranges kept ahead; FALSE when that would need a range more than there are.
BOOLEAN NoteAhead(TCP_CONNECTION *C, UINT32 Start, UINT32 End) {
  UINT32 First = 0;
  while (First < C->AheadCount && TcpSeqLt(C->Ahead[First].End, Start)) {
    First++;
  }
  UINT32 Last = First;  // the ranges from First to before Last overlap or touch the new one
  while (Last < C->AheadCount && TcpSeqLe(C->Ahead[Last].Start, End)) {
    Last++;
  }
  if (First == Last) {
    if (C->AheadCount == TCP_MAX_OUT_OF_ORDER) {
      return FALSE;
    }
    CopyMem(&C->Ahead[First + 1], &C->Ahead[First], (C->AheadCount - First) * sizeof(TCP_RANGE));
    C->Ahead[First] = {Start, End};
    C->AheadCount++;
    return TRUE;
  }
  const UINT32 MergedStart = TcpSeqLt(Start, C->Ahead[First].Start) ? Start : C->Ahead[First].Start;
  const UINT32 MergedEnd = TcpSeqLt(C->Ahead[Last - 1].End, End) ? End : C->Ahead[Last - 1].End;
  C->Ahead[First] = {MergedStart, MergedEnd};
  CopyMem(&C->Ahead[First + 1], &C->Ahead[Last], (C->AheadCount - Last) * sizeof(TCP_RANGE));
  C->AheadCount -= Last - First - 1;
  return TRUE;
}

// Data past a gap waits in the receive queue's room, where it will lie once the gap is filled.
VOID KeepAhead(TCP_CONNECTION *C, CONST TCP_SEGMENT &S) {
  const UINT32 Offset = S.Seq - C->RcvNxt;
  const UINT32 Room = C->Rx.Size - C->Rx.Count;
  if (S.DataLength == 0 || C->State > TcpFinWait2 || Offset >= Room) {
    return;
  }
  const UINT32 Length = Min(S.DataLength, Room - Offset);
  if (NoteAhead(C, S.Seq, S.Seq + Length)) {
    TcpRingWriteAhead(&C->Rx, Offset, S.Data, Length);
  }
}

// Data kept ahead that the in-order data now reaches joins it.
VOID JoinAhead(TCP_CONNECTION *C) {
  UINT32 Joined = 0;
  while (Joined < C->AheadCount && TcpSeqLe(C->Ahead[Joined].Start, C->RcvNxt)) {
    if (TcpSeqLt(C->RcvNxt, C->Ahead[Joined].End)) {
      const UINT32 More = C->Ahead[Joined].End - C->RcvNxt;
      TcpRingCommit(&C->Rx, More);
      C->RcvNxt += More;
    }
    Joined++;
  }
  CopyMem(&C->Ahead[0], &C->Ahead[Joined], (C->AheadCount - Joined) * sizeof(TCP_RANGE));
  C->AheadCount -= Joined;
}

VOID DataInput(TCP_CONNECTION *C, CONST TCP_SEGMENT &S) {
  UINT32 Skip = TcpSeqLt(S.Seq, C->RcvNxt) ? C->RcvNxt - S.Seq : 0;
  BOOLEAN Whole = TRUE;
  if (S.Seq + Skip != C->RcvNxt) {
    KeepAhead(C, S);
    C->AckPending = TRUE;  // out of order: the acknowledgement of what we have tells the peer
    return;
  }
  if (S.DataLength != 0) {
    C->AckPending = TRUE;
    if (Skip < S.DataLength && C->State <= TcpFinWait2) {
      const UINT32 Taken = TcpRingWrite(&C->Rx, S.Data + Skip, S.DataLength - Skip);
      C->RcvNxt += Taken;
      Whole = Skip + Taken == S.DataLength;
      JoinAhead(C);
    }
  }
  if ((S.Flags & TCP_FIN) == 0 || !Whole || C->FinReceived || S.Seq + S.DataLength != C->RcvNxt) {
    return;
  }
  C->RcvNxt++;
  C->FinReceived = TRUE;
  C->AckPending = TRUE;
  C->AheadCount = 0;  // what was kept ahead lies past the end of the peer's stream
  if (C->State == TcpEstablished) {
    C->State = TcpCloseWait;
  } else if (C->State == TcpFinWait1) {
    C->State = TcpClosing;
  } else if (C->State == TcpFinWait2) {
    C->State = TcpTimeWait;
    C->TimeWaitEnd = C->Now + TCP_TIME_WAIT_MS;
  }
}

}  // namespace

BOOLEAN TcpConnectionInit(OUT TCP_CONNECTION *Connection, IN UINT32 SendSize, IN UINT32 ReceiveSize, IN UINT16 LocalMss,
                          IN TCP_OUTPUT Output, IN VOID *Context) {
  ZeroMem(Connection, sizeof(*Connection));
  Connection->Tx.Bytes = static_cast<UINT8 *>(PoolAlloc(SendSize));
  Connection->Rx.Bytes = static_cast<UINT8 *>(PoolAlloc(ReceiveSize));
  Connection->Tx.Size = SendSize;
  Connection->Rx.Size = ReceiveSize;
  Connection->LocalMss = LocalMss;
  Connection->Mss = TCP_DEFAULT_MSS;
  Connection->Output = Output;
  Connection->Context = Context;
  Connection->Rto = TCP_INITIAL_RTO_MS;
  // The smallest scale that lets the window cover the whole receive queue.
  while ((0xFFFFU << Connection->RcvScale) < ReceiveSize && Connection->RcvScale < TCP_MAX_WINDOW_SCALE) {
    Connection->RcvScale++;
  }
  if (Connection->Tx.Bytes == nullptr || Connection->Rx.Bytes == nullptr) {
    TcpConnectionFree(Connection);
    return FALSE;
  }
  return TRUE;
}

VOID TcpConnectionFree(IN OUT TCP_CONNECTION *Connection) {
  if (Connection->Tx.Bytes != nullptr) {
    PoolFree(Connection->Tx.Bytes);
  }
  if (Connection->Rx.Bytes != nullptr) {
    PoolFree(Connection->Rx.Bytes);
  }
  Connection->Tx.Bytes = Connection->Rx.Bytes = nullptr;
}

VOID TcpOpen(IN OUT TCP_CONNECTION *Connection, IN UINT32 Iss, IN UINT32 MaxRetries, IN UINT64 Now) {
  TCP_CONNECTION *C = Connection;
  // A connection opened again keeps its queues' memory, addresses and output, and nothing else.
  const TCP_CONNECTION Kept = *C;
  ZeroMem(C, OFFSET_OF(TCP_CONNECTION, Scratch));
  C->LocalMss = Kept.LocalMss;
  C->Mss = TCP_DEFAULT_MSS;
  C->Rto = TCP_INITIAL_RTO_MS;
  C->Output = Kept.Output;
  C->Context = Kept.Context;
  C->Tx = {Kept.Tx.Bytes, Kept.Tx.Size, 0, 0};
  C->Rx = {Kept.Rx.Bytes, Kept.Rx.Size, 0, 0};
  C->RcvScale = Kept.RcvScale;
  CopyMem(C->Local, Kept.Local, sizeof(C->Local));
  CopyMem(C->Remote, Kept.Remote, sizeof(C->Remote));
  C->LocalPort = Kept.LocalPort;
  C->RemotePort = Kept.RemotePort;
  C->Now = Now;
  C->Iss = Iss;
  C->SndUna = Iss;
  C->SndNxt = Iss + 1;
  C->MaxRetries = MaxRetries;
  C->State = TcpSynSent;
  C->Error = EFI_SUCCESS;
  C->TimedSeq = Iss;
  C->TimedAt = Now;
  SendSegment(C, Iss, TCP_SYN, 0, 0);
  ArmRetransmit(C);
}

VOID TcpInput(IN OUT TCP_CONNECTION *Connection, IN CONST TCP_SEGMENT &Segment, IN UINT64 Now) {
  TCP_CONNECTION *C = Connection;
  C->Now = Now;
  if (C->State == TcpClosed) {
    return;
  }
  if (C->State == TcpSynSent) {
    SynSentInput(C, Segment);
    return;
  }
  const UINT32 Window = C->Rx.Size - C->Rx.Count;
  if (!TcpSegmentAcceptable(C->RcvNxt, Window, Segment.Seq, TcpSequenceLength(Segment))) {
    if ((Segment.Flags & TCP_RST) == 0) {
      C->AckPending = TRUE;
    }
    return;
  }
  if ((Segment.Flags & TCP_RST) != 0) {
    // Only a reset at the very next sequence number is taken; any other in the window gets an
    // acknowledgement, which a real peer answers with an exact reset and a blind attacker cannot.
    if (Segment.Seq == C->RcvNxt) {
      Close(C, EFI_CONNECTION_RESET);
    } else {
      C->AckPending = TRUE;
    }
    return;
  }
  if ((Segment.Flags & TCP_SYN) != 0 || (Segment.Flags & TCP_ACK) == 0) {
    C->AckPending = (Segment.Flags & TCP_SYN) != 0;
    return;
  }
  if (!AckInput(C, Segment)) {
    return;
  }
  DataInput(C, Segment);
}

VOID TcpFlush(IN OUT TCP_CONNECTION *Connection) {
  TCP_CONNECTION *C = Connection;
  if (C->State == TcpClosed || C->State == TcpSynSent) {
    return;
  }
  const BOOLEAN MaySend = C->State == TcpEstablished || C->State == TcpCloseWait ||
                          ((C->State == TcpFinWait1 || C->State == TcpLastAck) && !C->FinSent);
  for (UINT32 Left = Unsent(C); MaySend && Left != 0;) {
    const UINT32 InFlight = C->SndNxt - C->SndUna;
    const UINT32 Usable = C->SndWnd > InFlight ? C->SndWnd - InFlight : 0;
    const UINT32 Length = Min(Min(C->Mss, Left), Usable);
    if (Length == 0) {
      break;  // a closed window: the retransmission timer probes it
    }
    const UINT8 Flags = static_cast<UINT8>(TCP_ACK | (Length == Left ? TCP_PSH : 0));
    SendSegment(C, C->SndNxt, Flags, InFlight, Length);
    if (C->RetransmitAt == 0) {
      ArmRetransmit(C);
    }
    if (C->TimedAt == 0) {
      C->TimedSeq = C->SndNxt;
      C->TimedAt = C->Now;
    }
    C->SndNxt += Length;
    Left -= Length;
  }
  if (Unsent(C) != 0 && C->RetransmitAt == 0) {
    ArmRetransmit(C);
  }
  if (C->FinQueued && !C->FinSent && Unsent(C) == 0 &&
      (C->State == TcpEstablished || C->State == TcpCloseWait || C->State == TcpFinWait1 || C->State == TcpLastAck)) {
    SendSegment(C, C->SndNxt, TCP_FIN | TCP_ACK, 0, 0);
    C->SndNxt++;
    C->FinSent = TRUE;
    C->State = C->State == TcpEstablished ? TcpFinWait1 : C->State == TcpCloseWait ? TcpLastAck : C->State;
    if (C->RetransmitAt == 0) {
      ArmRetransmit(C);
    }
  }
  if (C->AckPending) {
    SendSegment(C, C->SndNxt, TCP_ACK, 0, 0);
  }
}

UINT32 TcpQueue(IN OUT TCP_CONNECTION *Connection, IN CONST UINT8 *Bytes, IN UINT32 Length) {
  if (Connection->FinQueued || (Connection->State != TcpEstablished && Connection->State != TcpCloseWait)) {
    return 0;
  }
  return TcpRingWrite(&Connection->Tx, Bytes, Length);
}

UINT32 TcpTake(IN OUT TCP_CONNECTION *Connection, OUT UINT8 *Bytes, IN UINT32 Length) {
  TCP_CONNECTION *C = Connection;
  const UINT32 Taken = TcpRingPeek(&C->Rx, 0, Bytes, Length);
  TcpRingDrop(&C->Rx, Taken);
  // Tell the peer of the room once it is worth a segment: at least two of them, or half the queue.
  const UINT32 Edge = C->RcvNxt + (((C->Rx.Size - C->Rx.Count) >> C->RcvScale) << C->RcvScale);
  if (C->State != TcpClosed && TcpSeqLt(C->RcvEdge, Edge) &&
      Edge - C->RcvEdge >= Min(2U * C->LocalMss, C->Rx.Size / 2)) {
    C->AckPending = TRUE;
  }
  return Taken;
}

VOID TcpShutdown(IN OUT TCP_CONNECTION *Connection) {
  Connection->FinQueued = TRUE;
}

VOID TcpAbort(IN OUT TCP_CONNECTION *Connection, IN EFI_STATUS Error) {
  TCP_CONNECTION *C = Connection;
  if (C->State != TcpClosed && C->State != TcpSynSent && C->State != TcpTimeWait) {
    SendSegment(C, C->SndNxt, TCP_RST | TCP_ACK, 0, 0);
  }
  Close(C, Error);
}

VOID TcpTimer(IN OUT TCP_CONNECTION *Connection, IN UINT64 Now) {
  TCP_CONNECTION *C = Connection;
  C->Now = Now;
  if (C->State == TcpTimeWait && Now >= C->TimeWaitEnd) {
    Close(C, EFI_SUCCESS);
    return;
  }
  if (C->RetransmitAt == 0 || Now < C->RetransmitAt) {
    return;
  }
  if (++C->Retries > C->MaxRetries) {
    TcpAbort(C, EFI_TIMEOUT);
    return;
  }
  // Karn: a segment sent again is not timed; the timer backs off until an acknowledgement comes.
  C->TimedAt = 0;
  C->Rto = C->Rto * 2 > TCP_MAX_RTO_MS ? TCP_MAX_RTO_MS : C->Rto * 2;
  if (C->State == TcpSynSent) {
    SendSegment(C, C->Iss, TCP_SYN, 0, 0);
  } else if (C->Tx.Count != 0) {
    // Go back to the oldest byte (one byte into a closed window probes it); the rest follows as
    // acknowledgements come.
    const UINT32 Length = Min(C->Mss, C->SndWnd == 0 ? 1 : C->Tx.Count);
    SendSegment(C, C->SndUna, TCP_ACK, 0, Length);
    if (TcpSeqLt(C->SndUna + Length, C->SndNxt)) {
      C->SndNxt = C->SndUna + Length;
      C->FinSent = FALSE;
    } else if (C->SndWnd == 0 && C->SndNxt == C->SndUna) {
      C->SndNxt = C->SndUna + Length;
    }
  } else if (C->FinSent) {
    SendSegment(C, C->SndUna, TCP_FIN | TCP_ACK, 0, 0);
  }
  ArmRetransmit(C);
}

VOID TcpAnswerReset(IN CONST TCP_SEGMENT &Segment, IN CONST UINT8 *Local, IN CONST UINT8 *Remote, IN TCP_OUTPUT Output,
                    IN VOID *Context) {
  if ((Segment.Flags & TCP_RST) != 0) {
    return;
  }
  TCP_SEGMENT Reset = {};
  Reset.SourcePort = Segment.DestinationPort;
  Reset.DestinationPort = Segment.SourcePort;
  Reset.WindowScale = TCP_NO_WINDOW_SCALE;
  if ((Segment.Flags & TCP_ACK) != 0) {
    Reset.Seq = Segment.Ack;
    Reset.Flags = TCP_RST;
  } else {
    Reset.Ack = Segment.Seq + TcpSequenceLength(Segment);
    Reset.Flags = TCP_RST | TCP_ACK;
  }
  UINT8 Header[TCP_MAX_HEADER_SIZE];
  const UINT32 Length = TcpWriteHeader(Reset, Local, Remote, 0, Header);
  Output(Context, Header, Length);
}
