// How the wrappers reach the host's routines: short ranges inline (the same in both widths), longer
// ones by a tail call to the routine of the width chosen at the first call. Inline, so a call of
// CopyMem goes straight from its argument tests to the routine, as a library call would.
#pragma once

#include "../../Olm/CompareRanges.h"
#include "../../Olm/CopyBytes.h"
#include "WidthRoutines.h"

namespace MemLib {

constexpr UINT8 NarrowWidth = 1, WideWidth = 2;

// Zero until the first long range chooses (WidthChoice.cpp).
extern UINT8 ChosenWidth;
UINT8 ChooseWidth();

// The first call's way: choose, then go on as every later call does.
template <typename Routine, typename... Arguments>
[[gnu::noinline]] auto ChooseAndRun(Routine *Narrow, Routine *Wide, Arguments... Values) {
  return (ChooseWidth() == WideWidth ? Wide : Narrow)(Values...);
}

// Only calls in tail position, so the common path saves no registers.
template <typename Routine, typename... Arguments>
[[gnu::always_inline]] inline auto RunChosen(Routine *Narrow, Routine *Wide, Arguments... Values) {
  const UINT8 Chosen = __atomic_load_n(&ChosenWidth, __ATOMIC_RELAXED);
  if (Chosen == WideWidth) [[likely]] {
    return Wide(Values...);
  }
  return Chosen == NarrowWidth ? Narrow(Values...) : ChooseAndRun(Narrow, Wide, Values...);
}

[[gnu::always_inline]] inline VOID *Copy(VOID *Destination, const VOID *Source, UINTN Length) {
  if (Length <= ShortCopyLimit) {
    CopyShort(static_cast<UINT8 *>(Destination), static_cast<const UINT8 *>(Source), Length);
    return Destination;
  }
  return RunChosen(CopyNarrow, CopyWide, Destination, Source, Length);
}

[[gnu::always_inline]] inline INTN Compare(const VOID *Destination, const VOID *Source, UINTN Length) {
  if (Length <= ShortCompareLimit) {
    return CompareShort(static_cast<const UINT8 *>(Destination), static_cast<const UINT8 *>(Source), Length);
  }
  return RunChosen(CompareNarrow, CompareWide, Destination, Source, Length);
}

[[gnu::always_inline]] inline VOID *Fill(VOID *Buffer, UINTN Length, UINT64 Word) {
  if (Length <= ShortFillLimit) {
    FillShort(static_cast<UINT8 *>(Buffer), Length, MakeFillPattern(Word));
    return Buffer;
  }
  return RunChosen(FillNarrow, FillWide, Buffer, Length, Word);
}

[[gnu::always_inline]] inline VOID *Set(VOID *Buffer, UINTN Length, UINT8 Value) {
  return Fill(Buffer, Length, Value * 0x0101010101010101ULL);
}

[[gnu::always_inline]] inline VOID *Set16(VOID *Buffer, UINTN Count, UINT16 Value) {
  return Fill(Buffer, Count * sizeof(UINT16), Value * 0x0001000100010001ULL);
}

[[gnu::always_inline]] inline VOID *Zero(VOID *Buffer, UINTN Length) {
  return Fill(Buffer, Length, 0);
}

}  // namespace MemLib
