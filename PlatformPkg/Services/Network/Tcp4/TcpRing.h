// A byte ring for a connection's send and receive queues.
#pragma once

#include <Uefi.h>

struct TCP_RING {
  UINT8 *Bytes;
  UINT32 Size;
  UINT32 Head;  // the oldest byte
  UINT32 Count;
};

// Copies up to Length bytes in at the tail; returns how many fitted.
UINT32 TcpRingWrite(IN OUT TCP_RING *Ring, IN CONST UINT8 *Bytes, IN UINT32 Length);
// Copies up to Length bytes from Offset past the head out, leaving them queued; returns how many there were.
UINT32 TcpRingPeek(IN CONST TCP_RING *Ring, IN UINT32 Offset, OUT UINT8 *Bytes, IN UINT32 Length);
// Copies up to Length bytes in at Offset past the tail, leaving Count as it is (the bytes wait for those
// before them); returns how many fitted.
UINT32 TcpRingWriteAhead(IN OUT TCP_RING *Ring, IN UINT32 Offset, IN CONST UINT8 *Bytes, IN UINT32 Length);
// Counts Length bytes (at most the room) written ahead of the tail as queued.
VOID TcpRingCommit(IN OUT TCP_RING *Ring, IN UINT32 Length);
// Drops Length bytes (at most Count) at the head.
VOID TcpRingDrop(IN OUT TCP_RING *Ring, IN UINT32 Length);
