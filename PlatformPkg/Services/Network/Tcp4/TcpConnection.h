// One TCP connection opened actively, apart from any device: the state machine, the send and receive
// queues with their windows, acknowledgement and retransmission. Its owner feeds it received segments and
// the time, and sends what it writes through Output.
#pragma once

#include <Uefi.h>

#include <Protocol/Tcp4.h>

#include "TcpRing.h"
#include "TcpSegment.h"

// Numbered as EFI_TCP4_CONNECTION_STATE.
enum TCP_STATE : UINT8 {
  TcpClosed = 0,
  TcpSynSent = 2,
  TcpEstablished = 4,
  TcpFinWait1 = 5,
  TcpFinWait2 = 6,
  TcpClosing = 7,
  TcpTimeWait = 8,
  TcpCloseWait = 9,
  TcpLastAck = 10,
};

inline constexpr UINT32 TCP_INITIAL_RTO_MS = 1000;
inline constexpr UINT32 TCP_MIN_RTO_MS = 200;
inline constexpr UINT32 TCP_MAX_RTO_MS = 8000;
inline constexpr UINT32 TCP_DEFAULT_MSS = 536;
inline constexpr UINT32 TCP_TIME_WAIT_MS = 2000;

// Out-of-order data is kept in the receive queue's room past what arrived in order; these ranges say
// which bytes there are valid. A segment that would need one more range is dropped (the peer sends it again).
inline constexpr UINT32 TCP_MAX_OUT_OF_ORDER = 8;
struct TCP_RANGE {
  UINT32 Start;  // sequence numbers, End past the last byte
  UINT32 End;
};

// Sends one whole segment (header and data) of Length bytes.
using TCP_OUTPUT = VOID (*)(IN VOID *Context, IN CONST UINT8 *Segment, IN UINT32 Length);

struct TCP_CONNECTION {
  TCP_STATE State;
  EFI_STATUS Error;  // why it closed: EFI_SUCCESS after an orderly close
  UINT8 Local[4];
  UINT8 Remote[4];
  UINT16 LocalPort;
  UINT16 RemotePort;
  // Sending.
  UINT32 Iss;
  UINT32 SndUna;
  UINT32 SndNxt;
  UINT32 SndWnd;
  UINT32 SndWl1;
  UINT32 SndWl2;
  UINT8 SndScale;
  UINT16 Mss;       // the largest segment we send
  UINT16 LocalMss;  // the largest we take
  BOOLEAN FinQueued;
  BOOLEAN FinSent;
  UINT32 DupAcks;
  // Receiving.
  UINT32 RcvNxt;
  UINT32 RcvEdge;  // RcvNxt + the window last advertised
  UINT8 RcvScale;
  BOOLEAN FinReceived;
  BOOLEAN AckPending;
  TCP_RANGE Ahead[TCP_MAX_OUT_OF_ORDER];  // in sequence order, apart, all after RcvNxt
  UINT32 AheadCount;
  // Timing, in milliseconds of the owner's clock.
  UINT64 Now;
  UINT64 RetransmitAt;  // 0 when nothing waits for an acknowledgement
  UINT64 TimeWaitEnd;
  UINT32 Rto;
  UINT32 Srtt;  // 0 until the first sample
  UINT32 RttVar;
  UINT32 TimedSeq;
  UINT64 TimedAt;  // 0 when no segment is timed
  UINT32 Retries;
  UINT32 MaxRetries;
  TCP_RING Tx;  // from SndUna: sent and unacknowledged, then unsent
  TCP_RING Rx;  // received in order, not yet taken
  TCP_OUTPUT Output;
  VOID *Context;
  UINT8 Scratch[TCP_MAX_HEADER_SIZE + 1500];
};

// Sets up a closed connection with queues of the given sizes (from the pool); FALSE when they cannot be had.
BOOLEAN TcpConnectionInit(OUT TCP_CONNECTION *Connection, IN UINT32 SendSize, IN UINT32 ReceiveSize, IN UINT16 LocalMss,
                          IN TCP_OUTPUT Output, IN VOID *Context);
VOID TcpConnectionFree(IN OUT TCP_CONNECTION *Connection);

// Sends the SYN from the addresses and ports already set.
VOID TcpOpen(IN OUT TCP_CONNECTION *Connection, IN UINT32 Iss, IN UINT32 MaxRetries, IN UINT64 Now);
// Takes a received segment addressed to this connection; call TcpFlush after a batch of them.
VOID TcpInput(IN OUT TCP_CONNECTION *Connection, IN CONST TCP_SEGMENT &Segment, IN UINT64 Now);
// Sends what the window allows of the unsent data, the FIN when it is due, or an acknowledgement owed.
VOID TcpFlush(IN OUT TCP_CONNECTION *Connection);
// Queues data to send (as much as fits); returns how much was taken.
UINT32 TcpQueue(IN OUT TCP_CONNECTION *Connection, IN CONST UINT8 *Bytes, IN UINT32 Length);
// Takes received data in order (as much as there is, up to Length); opens the window again.
UINT32 TcpTake(IN OUT TCP_CONNECTION *Connection, OUT UINT8 *Bytes, IN UINT32 Length);
// A FIN after the queued data.
VOID TcpShutdown(IN OUT TCP_CONNECTION *Connection);
// A RST at once; the connection is closed with Error.
VOID TcpAbort(IN OUT TCP_CONNECTION *Connection, IN EFI_STATUS Error);
// Retransmits and ends the time-wait when their time has come.
VOID TcpTimer(IN OUT TCP_CONNECTION *Connection, IN UINT64 Now);

// Whether the peer can send nothing more: a FIN taken, or the connection gone.
inline BOOLEAN TcpReceiveEnded(CONST TCP_CONNECTION &Connection) {
  return Connection.FinReceived || Connection.State == TcpClosed;
}
// Sends a RST in answer to a segment that belongs to no connection.
VOID TcpAnswerReset(IN CONST TCP_SEGMENT &Segment, IN CONST UINT8 *Local, IN CONST UINT8 *Remote, IN TCP_OUTPUT Output,
                    IN VOID *Context);
