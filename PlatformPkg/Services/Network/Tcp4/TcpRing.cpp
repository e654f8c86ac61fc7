/*
 * Moves bytes through a circular buffer in which Count bytes are queued from Head and the rest is
 * room. A plain write is a write ahead at offset 0 plus a commit; data that leaves a gap is
 * written further on and committed later.
 */
#include "TcpRing.h"

#include <Library/BaseMemoryLib.h>

UINT32 TcpRingWriteAhead(IN OUT TCP_RING *Ring, IN UINT32 Offset, IN CONST UINT8 *Bytes, IN UINT32 Length) {
  const UINT32 Room = Ring->Size - Ring->Count;
  if (Offset >= Room) {
    return 0;
  }
  const UINT32 Taken = Length < Room - Offset ? Length : Room - Offset;
  const UINT32 Start = (Ring->Head + Ring->Count + Offset) % Ring->Size;
  // Fills up to the buffer's end, then wraps: with Size 8, Head 6, Count 1 and Offset 0, five
  // bytes start at index 7, so one goes there and four go to index 0.
  const UINT32 First = Ring->Size - Start < Taken ? Ring->Size - Start : Taken;
  CopyMem(Ring->Bytes + Start, Bytes, First);
  CopyMem(Ring->Bytes, Bytes + First, Taken - First);
  return Taken;
}

VOID TcpRingCommit(IN OUT TCP_RING *Ring, IN UINT32 Length) {
  const UINT32 Room = Ring->Size - Ring->Count;
  Ring->Count += Length < Room ? Length : Room;
}

UINT32 TcpRingWrite(IN OUT TCP_RING *Ring, IN CONST UINT8 *Bytes, IN UINT32 Length) {
  const UINT32 Taken = TcpRingWriteAhead(Ring, 0, Bytes, Length);
  TcpRingCommit(Ring, Taken);
  return Taken;
}

UINT32 TcpRingPeek(IN CONST TCP_RING *Ring, IN UINT32 Offset, OUT UINT8 *Bytes, IN UINT32 Length) {
  if (Offset >= Ring->Count) {
    return 0;
  }
  const UINT32 Taken = Ring->Count - Offset < Length ? Ring->Count - Offset : Length;
  const UINT32 Start = (Ring->Head + Offset) % Ring->Size;
  const UINT32 First = Ring->Size - Start < Taken ? Ring->Size - Start : Taken;
  CopyMem(Bytes, Ring->Bytes + Start, First);
  CopyMem(Bytes + First, Ring->Bytes, Taken - First);
  return Taken;
}

VOID TcpRingDrop(IN OUT TCP_RING *Ring, IN UINT32 Length) {
  const UINT32 Dropped = Length < Ring->Count ? Length : Ring->Count;
  Ring->Head = (Ring->Head + Dropped) % Ring->Size;
  Ring->Count -= Dropped;
}
