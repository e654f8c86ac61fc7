// The copy routine behind CopyMem, GuidCopy, memcpy and memmove: correct for overlap either way.
#include <Library/BaseMemoryLib.h>

#include "MemLibBlocks.h"

namespace {

using MemLib::Block16;
using MemLib::Load;
using MemLib::Store;

// Up to 96 bytes: every load happens before any store, so overlap does no damage.
void CopySmall(UINT8 *To, const UINT8 *From, UINTN Length) {
  if (Length >= 8) {
    if (Length <= 16) {
      const UINT64 Head = Load<UINT64>(From);
      const UINT64 Tail = Load<UINT64>(From + Length - 8);
      Store(To, Head);
      Store(To + Length - 8, Tail);
      return;
    }
    const Block16 A = Load<Block16>(From);
    const Block16 B = Load<Block16>(From + Length - 16);
    if (Length <= 32) {
      Store(To, A);
      Store(To + Length - 16, B);
      return;
    }
    const Block16 C = Load<Block16>(From + 16);
    const Block16 D = Load<Block16>(From + Length - 32);
    if (Length <= 64) {
      Store(To, A);
      Store(To + 16, C);
      Store(To + Length - 32, D);
      Store(To + Length - 16, B);
      return;
    }
    const Block16 E = Load<Block16>(From + 32);
    const Block16 F = Load<Block16>(From + Length - 48);
    Store(To, A);
    Store(To + 16, C);
    Store(To + 32, E);
    Store(To + Length - 48, F);
    Store(To + Length - 32, D);
    Store(To + Length - 16, B);
    return;
  }
  if (Length >= 4) {
    const UINT32 Head = Load<UINT32>(From);
    const UINT32 Tail = Load<UINT32>(From + Length - 4);
    Store(To, Head);
    Store(To + Length - 4, Tail);
  } else if (Length != 0) {
    const UINT8 First = From[0];
    const UINT8 Middle = From[Length / 2];
    const UINT8 Last = From[Length - 1];
    To[0] = First;
    To[Length / 2] = Middle;
    To[Length - 1] = Last;
  }
}

struct Block64 {
  Block16 Part[4];
};

Block64 Load64(const UINT8 *From) {
  return {{Load<Block16>(From), Load<Block16>(From + 16), Load<Block16>(From + 32), Load<Block16>(From + 48)}};
}

void Store64(UINT8 *To, const Block64 &Value) {
  Store(To, Value.Part[0]);
  Store(To + 16, Value.Part[1]);
  Store(To + 32, Value.Part[2]);
  Store(To + 48, Value.Part[3]);
}

// Destination at or below the source (or apart): 64-byte steps upwards from the destination's
// 16-byte boundary. Head and tail are loaded first, since the steps may overwrite their source.
void CopyForward(UINT8 *To, const UINT8 *From, UINTN Length) {
  if (MemLib::CopyForwardLong(To, From, Length)) {
    return;
  }
  const Block16 Head = Load<Block16>(From);
  const Block64 Tail = Load64(From + Length - 64);
  const UINTN Skip = 16 - (reinterpret_cast<UINTN>(To) & 15);
  UINT8 *Cursor = To + Skip;
  const UINT8 *Source = From + Skip;
  UINTN Remaining = Length - Skip;
  while (Remaining > 64) {
    Store64(Cursor, Load64(Source));
    Cursor += 64;
    Source += 64;
    Remaining -= 64;
  }
  Store(To, Head);
  Store64(To + Length - 64, Tail);
}

// Destination above the source within Length bytes: the same steps downwards from the end.
void CopyBackward(UINT8 *To, const UINT8 *From, UINTN Length) {
  const Block64 Head = Load64(From);
  const Block16 Tail = Load<Block16>(From + Length - 16);
  UINTN Skip = reinterpret_cast<UINTN>(To + Length) & 15;
  if (Skip == 0) {
    Skip = 16;
  }
  UINT8 *Cursor = To + Length - Skip;
  const UINT8 *Source = From + Length - Skip;
  UINTN Remaining = Length - Skip;
  while (Remaining > 64) {
    Cursor -= 64;
    Source -= 64;
    Store64(Cursor, Load64(Source));
    Remaining -= 64;
  }
  Store(To + Length - 16, Tail);
  Store64(To, Head);
}

// A load that follows a store to the same offset within a page waits for it (the processor compares
// only the low address bits first). Forward steps to a destination 1 to 63 bytes above the source,
// modulo a page, do that at every step, and the string copy is ten times slower there; backward
// steps read below what they just wrote.
bool ForwardStepsStall(const UINT8 *To, const UINT8 *From) {
  return ((reinterpret_cast<UINTN>(To) - reinterpret_cast<UINTN>(From) - 1) & 4095) < 63;
}

}  // namespace

VOID *EFIAPI InternalMemCopyMem(OUT VOID *Destination, IN CONST VOID *Source, IN UINTN Length) {
  auto *To = static_cast<UINT8 *>(Destination);
  const auto *From = static_cast<const UINT8 *>(Source);
  const UINTN Above = reinterpret_cast<UINTN>(To) - reinterpret_cast<UINTN>(From);
  const UINTN Below = reinterpret_cast<UINTN>(From) - reinterpret_cast<UINTN>(To);
  if (Length <= 96) {
    CopySmall(To, From, Length);
  } else if (Above < Length) {
    CopyBackward(To, From, Length);  // the destination overlaps the source from above
  } else if (Below < Length || !ForwardStepsStall(To, From)) {
    CopyForward(To, From, Length);
  } else {
    CopyBackward(To, From, Length);
  }
  return Destination;
}
