// How the wrappers and the library's internal entries reach the routines: short ranges inline (the
// same code in every variant), longer ones by a tail call to the variant's long routines
// (MemLibLongRoutines.h of its routines folder). A call of CopyMem thus goes from its argument tests
// straight to the loop it needs, and the short paths save no registers.
#pragma once

#include "CompareRanges.h"
#include "CopyBytes.h"

#include <MemLibLongRoutines.h>

namespace MemLib {

[[gnu::always_inline]] inline VOID *Copy(VOID *Destination, const VOID *Source, UINTN Length) {
  if (Length <= ShortCopyLimit) {
    CopyShort(static_cast<UINT8 *>(Destination), static_cast<const UINT8 *>(Source), Length);
    return Destination;
  }
  return LongCopy(Destination, Source, Length);
}

[[gnu::always_inline]] inline INTN Compare(const VOID *Destination, const VOID *Source, UINTN Length) {
  if (Length <= ShortCompareLimit) {
    return CompareShort(static_cast<const UINT8 *>(Destination), static_cast<const UINT8 *>(Source), Length);
  }
  return LongCompare(Destination, Source, Length);
}

[[gnu::always_inline]] inline VOID *Fill(VOID *Buffer, UINTN Length, UINT64 Word) {
  if (Length <= ShortFillLimit) {
    FillShort(static_cast<UINT8 *>(Buffer), Length, MakeFillPattern(Word));
    return Buffer;
  }
  return LongFill(Buffer, Length, Word);
}

[[gnu::always_inline]] inline VOID *Set(VOID *Buffer, UINTN Length, UINT8 Value) {
  return Fill(Buffer, Length, Value * 0x0101010101010101ULL);
}

[[gnu::always_inline]] inline VOID *Set16(VOID *Buffer, UINTN Count, UINT16 Value) {
  return Fill(Buffer, Count * sizeof(UINT16), Value * 0x0001000100010001ULL);
}

// Short ranges as any fill; longer ones by the variant's zero fill (block zeroing on AArch64).
[[gnu::always_inline]] inline VOID *Zero(VOID *Buffer, UINTN Length) {
  return Length <= ShortFillLimit ? Fill(Buffer, Length, 0) : LongZero(Buffer, Length);
}

}  // namespace MemLib
