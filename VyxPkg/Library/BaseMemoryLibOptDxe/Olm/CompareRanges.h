// The compare routine behind CompareMem and memcmp: the exact difference of the first differing
// bytes, not only its sign.
#pragma once

#include "MemLibBlocks.h"

namespace MemLib {

inline INTN CompareByteByByte(const UINT8 *Left, const UINT8 *Right, UINTN Length) {
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Left[Index] != Right[Index]) {
      return static_cast<INTN>(Left[Index]) - static_cast<INTN>(Right[Index]);
    }
  }
  return 0;
}

// The first differing byte of two unequal little-endian words is the lowest non-zero byte of
// their difference bits.
inline INTN DifferenceOfWords(UINT64 Left, UINT64 Right) {
  const UINTN Shift = static_cast<UINTN>(__builtin_ctzll(Left ^ Right)) & ~UINTN(7);
  return static_cast<INTN>((Left >> Shift) & 0xFF) - static_cast<INTN>((Right >> Shift) & 0xFF);
}

inline INTN CompareWords(const UINT8 *Left, const UINT8 *Right) {
  const UINT64 A = Load<UINT64>(Left);
  const UINT64 B = Load<UINT64>(Right);
  return A == B ? 0 : DifferenceOfWords(A, B);
}

// The difference at the first unequal word from Index on, the last word overlapping the one before it.
inline INTN LocateInWords(const UINT8 *Left, const UINT8 *Right, UINTN Index, UINTN Length) {
  for (; Index + 8 <= Length; Index += 8) {
    if (const INTN Difference = CompareWords(Left + Index, Right + Index); Difference != 0) {
      return Difference;
    }
  }
  return Index == Length ? 0 : CompareWords(Left + Length - 8, Right + Length - 8);
}

template <typename Vector>
[[gnu::always_inline]] inline Vector DifferenceBits(const UINT8 *Left, const UINT8 *Right) {
  return Load<Vector>(Left) ^ Load<Vector>(Right);
}

// Whether 64 or 128 bytes from Offset differ anywhere.
template <typename Vector, UINTN Steps>
[[gnu::always_inline]] inline bool StepsDiffer(const UINT8 *Left, const UINT8 *Right, UINTN Offset) {
  Vector Differences = DifferenceBits<Vector>(Left + Offset, Right + Offset);
  for (UINTN Part = 1; Part < Steps * 64 / sizeof(Vector); Part++) {
    Differences |=
        DifferenceBits<Vector>(Left + Offset + Part * sizeof(Vector), Right + Offset + Part * sizeof(Vector));
  }
  return AnyBitSet(Differences);
}

// The difference at the first unequal byte from Index on: the first unequal 64 bytes, then its words.
template <typename Vector>
[[gnu::always_inline]] inline INTN LocateDifference(const UINT8 *Left, const UINT8 *Right, UINTN Index, UINTN Length) {
  while (Index + 64 <= Length && !StepsDiffer<Vector, 1>(Left, Right, Index)) {
    Index += 64;
  }
  return LocateInWords(Left, Right, Index, Index + 64 <= Length ? Index + 64 : Length);
}

// Up to 64 bytes, the same in every vector width: overlapping head and tail pieces.
constexpr UINTN ShortCompareLimit = 64;

[[gnu::always_inline]] inline INTN CompareShort(const UINT8 *Left, const UINT8 *Right, UINTN Length) {
  if (Length < 8) {
    return CompareByteByByte(Left, Right, Length);
  }
  if (Length <= 16) {
    const INTN Difference = CompareWords(Left, Right);
    return Difference != 0 ? Difference : CompareWords(Left + Length - 8, Right + Length - 8);
  }
  Block16 Differences =
      DifferenceBits<Block16>(Left, Right) | DifferenceBits<Block16>(Left + Length - 16, Right + Length - 16);
  if (Length > 32) {
    Differences |= DifferenceBits<Block16>(Left + 16, Right + 16) |
                   DifferenceBits<Block16>(Left + Length - 32, Right + Length - 32);
  }
  return AnyBitSet(Differences) ? LocateInWords(Left, Right, 0, Length) : 0;
}

// The whole compare in vectors of one width. Only the ranges' own bytes are read, which keeps guard
// pages and address checkers quiet: long ranges go in 128-byte steps from the left range's 64-byte
// boundary after its first 128 bytes, then the last 128 bytes, which may overlap bytes already
// found equal. Equal pieces cost one test each; where one differs, the first differing
// byte is searched word by word.
template <typename Vector>
[[gnu::always_inline]] inline INTN CompareRanges(const VOID *Destination, const VOID *Source, UINTN Length) {
  const auto *Left = static_cast<const UINT8 *>(Destination);
  const auto *Right = static_cast<const UINT8 *>(Source);
  if (Length <= ShortCompareLimit) {
    return CompareShort(Left, Right, Length);
  }
  // Up to 256 bytes: pieces from both ends, all tested at once.
  if (Length <= 128) {
    return StepsDiffer<Vector, 1>(Left, Right, 0) || StepsDiffer<Vector, 1>(Left, Right, Length - 64)
               ? LocateDifference<Vector>(Left, Right, 0, Length)
               : 0;
  }
  if (Length <= 256) {
    return StepsDiffer<Vector, 2>(Left, Right, 0) || StepsDiffer<Vector, 2>(Left, Right, Length - 128)
               ? LocateDifference<Vector>(Left, Right, 0, Length)
               : 0;
  }
  if (StepsDiffer<Vector, 2>(Left, Right, 0)) {
    return LocateDifference<Vector>(Left, Right, 0, 128);
  }
  UINTN Index = 128 - (reinterpret_cast<UINTN>(Left) & 63);
  for (; Index + 128 <= Length; Index += 128) {
    if (StepsDiffer<Vector, 2>(Left, Right, Index)) {
      return LocateDifference<Vector>(Left, Right, Index, Index + 128);
    }
  }
  if (Index >= Length) {
    return 0;
  }
  return StepsDiffer<Vector, 2>(Left, Right, Length - 128) ? LocateDifference<Vector>(Left, Right, Length - 128, Length)
                                                           : 0;
}

}  // namespace MemLib
