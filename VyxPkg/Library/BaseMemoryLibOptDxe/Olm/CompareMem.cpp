// The compare routine behind CompareMem and memcmp: the exact difference of the first differing
// bytes, not only its sign.
#include <Library/BaseMemoryLib.h>

#include "MemLibBlocks.h"

namespace {

INTN CompareBytes(const UINT8 *Left, const UINT8 *Right, UINTN Length) {
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Left[Index] != Right[Index]) {
      return static_cast<INTN>(Left[Index]) - static_cast<INTN>(Right[Index]);
    }
  }
  return 0;
}

// The first differing byte of two unequal little-endian words is the lowest non-zero byte of
// their difference bits.
INTN DifferenceOfWords(UINT64 Left, UINT64 Right) {
  const UINTN Shift = static_cast<UINTN>(__builtin_ctzll(Left ^ Right)) & ~UINTN(7);
  return static_cast<INTN>((Left >> Shift) & 0xFF) - static_cast<INTN>((Right >> Shift) & 0xFF);
}

INTN CompareWords(const UINT8 *Left, const UINT8 *Right) {
  const UINT64 A = MemLib::Load<UINT64>(Left);
  const UINT64 B = MemLib::Load<UINT64>(Right);
  return A == B ? 0 : DifferenceOfWords(A, B);
}

}  // namespace

INTN EFIAPI InternalMemCompareMem(IN CONST VOID *Destination, IN CONST VOID *Source, IN UINTN Length) {
  const auto *Left = static_cast<const UINT8 *>(Destination);
  const auto *Right = static_cast<const UINT8 *>(Source);
  if (Length < 8) {
    return CompareBytes(Left, Right, Length);
  }
  // Unaligned words whatever the two alignments, then the last word, which may overlap bytes already
  // found equal. Never reading outside the ranges keeps guard pages and address checkers quiet.
  // Equal 64-byte steps cost one test; the step with a difference is searched word by word.
  UINTN Index = 0;
  for (; Index + 64 <= Length; Index += 64) {
    const MemLib::Block16 Differences =
        (MemLib::Load<MemLib::Block16>(Left + Index) ^ MemLib::Load<MemLib::Block16>(Right + Index)) |
        (MemLib::Load<MemLib::Block16>(Left + Index + 16) ^ MemLib::Load<MemLib::Block16>(Right + Index + 16)) |
        (MemLib::Load<MemLib::Block16>(Left + Index + 32) ^ MemLib::Load<MemLib::Block16>(Right + Index + 32)) |
        (MemLib::Load<MemLib::Block16>(Left + Index + 48) ^ MemLib::Load<MemLib::Block16>(Right + Index + 48));
    if ((Differences[0] | Differences[1]) != 0) {
      break;
    }
  }
  for (; Index + 8 <= Length; Index += 8) {
    if (const INTN Difference = CompareWords(Left + Index, Right + Index); Difference != 0) {
      return Difference;
    }
  }
  return Index == Length ? 0 : CompareWords(Left + Length - 8, Right + Length - 8);
}
