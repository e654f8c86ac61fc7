// The building blocks of the copy, fill and compare routines: unaligned loads and stores of
// 1 to 32 bytes. The 16- and 32-byte forms are vectors, so they use the processor's vector
// registers; the long loops take the vector type as a parameter, so that one source gives the
// routines for each vector width (X64 hosts with AVX2 choose the wider one as they load).
#pragma once

#include <Uefi.h>

// The processor variant's fast paths, from the variant's folder.
#include <MemLibProcessor.h>

namespace MemLib {

using Block16 = UINT64 __attribute__((vector_size(16)));
using Block32 = UINT64 __attribute__((vector_size(32)));

template <typename Vector>
[[gnu::always_inline]] inline Vector Broadcast(UINT64 Word) {
  Vector Value;
  for (UINTN Index = 0; Index < sizeof(Vector) / sizeof(UINT64); Index++) {
    Value[Index] = Word;
  }
  return Value;
}

template <typename Vector>
[[gnu::always_inline]] inline bool AnyBitSet(Vector Value) {
  UINT64 Bits = 0;
  for (UINTN Index = 0; Index < sizeof(Vector) / sizeof(UINT64); Index++) {
    Bits |= Value[Index];
  }
  return Bits != 0;
}

template <typename T>
[[gnu::always_inline]] inline T Load(const UINT8 *Source) {
  T Value;
  __builtin_memcpy(&Value, Source, sizeof(T));
  return Value;
}

template <typename T>
[[gnu::always_inline]] inline void Store(UINT8 *Destination, T Value) {
  __builtin_memcpy(Destination, &Value, sizeof(T));
}

// Reading ahead keeps enough reads in flight for ranges beyond the caches. A hint, never a
// fault, so the address may lie past the range; it is formed as a number for that reason.
inline void PrefetchAhead(const UINT8 *Address) {
  __builtin_prefetch(reinterpret_cast<const VOID *>(reinterpret_cast<UINTN>(Address) + 2048));
}

// A fill value repeated over 16 bytes; every store offset keeps its phase when the length
// is a multiple of the value's size.
struct FillPattern {
  UINT64 Word;
  Block16 Block;
};

inline FillPattern MakeFillPattern(UINT64 Word) {
  return {Word, Block16{Word, Word}};
}

// 64 bytes in vectors of one width.
template <typename Vector>
struct Step64 {
  static constexpr UINTN Parts = 64 / sizeof(Vector);
  Vector Part[Parts];
};

template <typename Vector>
[[gnu::always_inline]] inline Step64<Vector> Load64(const UINT8 *From) {
  Step64<Vector> Value;
  for (UINTN Index = 0; Index < Step64<Vector>::Parts; Index++) {
    Value.Part[Index] = Load<Vector>(From + Index * sizeof(Vector));
  }
  return Value;
}

template <typename Vector>
[[gnu::always_inline]] inline void Store64(UINT8 *To, const Step64<Vector> &Value) {
  for (UINTN Index = 0; Index < Step64<Vector>::Parts; Index++) {
    Store(To + Index * sizeof(Vector), Value.Part[Index]);
  }
}

// 64-byte steps from Cursor (aligned to the vector) while more than 64 bytes remain, then the last 64
// bytes before End, which must lie at least 64 bytes after the start of the fill.
template <typename Vector>
[[gnu::always_inline]] inline void FillAligned64(UINT8 *Cursor, UINT8 *End, UINT64 Word) {
  Step64<Vector> Step;
  for (Vector &Part : Step.Part) {
    Part = Broadcast<Vector>(Word);
  }
  while (static_cast<UINTN>(End - Cursor) > 64) {
    Store64(Cursor, Step);
    Cursor += 64;
  }
  Store64(End - 64, Step);
}

// Count copies of Value from each end of the range: any length from Count to 2 * Count values.
// Stores go in ascending order: alternating between the ends keeps the processor from merging
// neighbouring stores (a 256-byte fill takes half as long again).
template <typename T, UINTN Count = 1>
[[gnu::always_inline]] inline void FillEnds(UINT8 *Buffer, UINTN Length, T Value) {
  for (UINTN Index = 0; Index < Count; Index++) {
    Store(Buffer + Index * sizeof(T), Value);
  }
  for (UINTN Index = Count; Index > 0; Index--) {
    Store(Buffer + Length - Index * sizeof(T), Value);
  }
}

// How long a fill the end pieces take whole: six 16-byte vectors, or eight 32-byte ones.
template <typename Vector>
constexpr UINTN SmallFillLimit = sizeof(Vector) == 16 ? 96 : 8 * sizeof(Vector);

// Up to 32 bytes, the same in every vector width.
constexpr UINTN ShortFillLimit = 32;

[[gnu::always_inline]] inline void FillShort(UINT8 *Buffer, UINTN Length, const FillPattern &Pattern) {
  if (Length >= 16) {
    FillEnds(Buffer, Length, Pattern.Block);
  } else if (Length >= 8) {
    FillEnds(Buffer, Length, Pattern.Word);
  } else if (Length >= 4) {
    FillEnds(Buffer, Length, static_cast<UINT32>(Pattern.Word));
  } else if (Length != 0) {
    Buffer[0] = static_cast<UINT8>(Pattern.Word);
    if (Length >= 2) {
      Store<UINT16>(Buffer + Length - 2, static_cast<UINT16>(Pattern.Word));
    }
  }
}

// Fills Length bytes at Buffer with Pattern, without the block-zeroing path. Always inline: a
// call would put the pattern in memory and save registers on the short paths.
template <typename Vector>
[[gnu::always_inline]] inline void FillBytes(UINT8 *Buffer, UINTN Length, const FillPattern &Pattern) {
  constexpr UINTN Width = sizeof(Vector);
  if (Length <= ShortFillLimit) {
    FillShort(Buffer, Length, Pattern);
    return;
  }
  if (Length <= SmallFillLimit<Vector>) {
    const Vector Value = Broadcast<Vector>(Pattern.Word);
    if (Length <= 2 * Width) {
      FillEnds<Vector, 1>(Buffer, Length, Value);
    } else if (Length <= 4 * Width) {
      FillEnds<Vector, 2>(Buffer, Length, Value);
    } else if (Length <= 6 * Width) {
      FillEnds<Vector, 3>(Buffer, Length, Value);
    } else {
      FillEnds<Vector, 4>(Buffer, Length, Value);
    }
    return;
  }
  if (FillLong<sizeof(Vector)>(Buffer, Length, Pattern.Word)) {
    return;
  }
  // Unaligned head, then 64 bytes per step from a vector boundary, then the last 64 from the end.
  Store(Buffer, Broadcast<Vector>(Pattern.Word));
  UINT8 *Cursor = reinterpret_cast<UINT8 *>((reinterpret_cast<UINTN>(Buffer) + Width) & ~(Width - 1));
  UINT8 *const End = Buffer + Length;
  FillAligned64<Vector>(Cursor, End, Pattern.Word);
}

}  // namespace MemLib
