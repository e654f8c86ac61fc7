// The copy routine behind CopyMem, GuidCopy, memcpy and memmove: correct for overlap either way.
#pragma once

#include "MemLibBlocks.h"

namespace MemLib {

// Count vectors from each end of the range, every load before any store, so overlap does no
// damage; covers any length from Count to 2 * Count vectors. Loads and stores each go in ascending
// order, as FillEnds: a 256-byte copy to 63 bytes above its source takes half as long again with
// the ends alternating.
template <typename Vector, UINTN Count>
[[gnu::always_inline]] inline void CopyEnds(UINT8 *To, const UINT8 *From, UINTN Length) {
  constexpr UINTN Width = sizeof(Vector);
  Vector Head[Count], Tail[Count];
  for (UINTN Index = 0; Index < Count; Index++) {
    Head[Index] = Load<Vector>(From + Index * Width);
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    Tail[Index] = Load<Vector>(From + Length - (Count - Index) * Width);
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    Store(To + Index * Width, Head[Index]);
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    Store(To + Length - (Count - Index) * Width, Tail[Index]);
  }
}

// How long a copy the end pieces take whole: six 16-byte vectors (more would not stay in the
// integer registers of the X64 images' build), or eight 32-byte ones.
template <typename Vector>
constexpr UINTN SmallCopyLimit = sizeof(Vector) == 16 ? 96 : 8 * sizeof(Vector);

// Up to 32 bytes, the same in every vector width.
constexpr UINTN ShortCopyLimit = 32;

[[gnu::always_inline]] inline void CopyShort(UINT8 *To, const UINT8 *From, UINTN Length) {
  if (Length >= 16) {
    CopyEnds<Block16, 1>(To, From, Length);
  } else if (Length >= 8) {
    CopyEnds<UINT64, 1>(To, From, Length);
  } else if (Length >= 4) {
    CopyEnds<UINT32, 1>(To, From, Length);
  } else if (Length != 0) {
    const UINT8 First = From[0];
    const UINT8 Middle = From[Length / 2];
    const UINT8 Last = From[Length - 1];
    To[0] = First;
    To[Length / 2] = Middle;
    To[Length - 1] = Last;
  }
}

// From 33 bytes up to the limit above.
template <typename Vector>
[[gnu::always_inline]] inline void CopySmall(UINT8 *To, const UINT8 *From, UINTN Length) {
  constexpr UINTN Width = sizeof(Vector);
  if (Length <= 2 * Width) {
    CopyEnds<Vector, 1>(To, From, Length);
  } else if (Length <= 4 * Width) {
    CopyEnds<Vector, 2>(To, From, Length);
  } else if (Length <= 6 * Width) {
    CopyEnds<Vector, 3>(To, From, Length);
  } else {
    CopyEnds<Vector, 4>(To, From, Length);
  }
}

// Destination at or below the source (or apart): 64-byte steps upwards from the destination's
// vector boundary. Head and tail are loaded first, since the steps may overwrite their source.
template <typename Vector>
[[gnu::always_inline]] inline void CopyForward(UINT8 *To, const UINT8 *From, UINTN Length) {
  if (CopyForwardLong<sizeof(Vector)>(To, From, Length)) {
    return;
  }
  constexpr UINTN Width = sizeof(Vector);
  const Vector Head = Load<Vector>(From);
  const Step64<Vector> Tail = Load64<Vector>(From + Length - 64);
  const UINTN Skip = Width - (reinterpret_cast<UINTN>(To) & (Width - 1));
  UINT8 *Cursor = To + Skip;
  const UINT8 *Source = From + Skip;
  UINTN Remaining = Length - Skip;
  while (Remaining > 64) {
    Store64(Cursor, Load64<Vector>(Source));
    Cursor += 64;
    Source += 64;
    Remaining -= 64;
  }
  Store(To, Head);
  Store64(To + Length - 64, Tail);
}

// Destination above the source within Length bytes: the same steps downwards from the end.
template <typename Vector>
[[gnu::always_inline]] inline void CopyBackward(UINT8 *To, const UINT8 *From, UINTN Length) {
  constexpr UINTN Width = sizeof(Vector);
  const Step64<Vector> Head = Load64<Vector>(From);
  const Vector Tail = Load<Vector>(From + Length - Width);
  UINTN Skip = reinterpret_cast<UINTN>(To + Length) & (Width - 1);
  if (Skip == 0) {
    Skip = Width;
  }
  UINT8 *Cursor = To + Length - Skip;
  const UINT8 *Source = From + Length - Skip;
  UINTN Remaining = Length - Skip;
  while (Remaining > 64) {
    Cursor -= 64;
    Source -= 64;
    Store64(Cursor, Load64<Vector>(Source));
    Remaining -= 64;
  }
  Store(To + Length - Width, Tail);
  Store64(To, Head);
}

// A load that follows a store to the same offset within a page waits for it (the processor compares
// only the low address bits first). Forward steps to a destination 1 to 63 bytes above the source,
// modulo a page, do that at every step, and the string copy is ten times slower there; backward
// steps read below what they just wrote.
inline bool ForwardStepsStall(const UINT8 *To, const UINT8 *From) {
  return ((reinterpret_cast<UINTN>(To) - reinterpret_cast<UINTN>(From) - 1) & 4095) < 63;
}

// The whole copy with loops of one vector width.
template <typename Vector>
[[gnu::always_inline]] inline VOID *CopyBytes(VOID *Destination, const VOID *Source, UINTN Length) {
  auto *To = static_cast<UINT8 *>(Destination);
  const auto *From = static_cast<const UINT8 *>(Source);
  const UINTN Above = reinterpret_cast<UINTN>(To) - reinterpret_cast<UINTN>(From);
  const UINTN Below = reinterpret_cast<UINTN>(From) - reinterpret_cast<UINTN>(To);
  if (Length <= ShortCopyLimit) {
    CopyShort(To, From, Length);
  } else if (Length <= SmallCopyLimit<Vector>) {
    CopySmall<Vector>(To, From, Length);
  } else if (Above < Length) {
    CopyBackward<Vector>(To, From, Length);  // the destination overlaps the source from above
  } else if (Below < Length || !ForwardStepsStall(To, From)) {
    CopyForward<Vector>(To, From, Length);
  } else {
    CopyBackward<Vector>(To, From, Length);
  }
  return Destination;
}

}  // namespace MemLib
