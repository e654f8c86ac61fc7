// The host's long routines: a tail call to the routine of the width chosen at the first call.
#pragma once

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

[[gnu::always_inline]] inline VOID *LongCopy(VOID *Destination, const VOID *Source, UINTN Length) {
  return RunChosen(CopyNarrow, CopyWide, Destination, Source, Length);
}

[[gnu::always_inline]] inline INTN LongCompare(const VOID *Destination, const VOID *Source, UINTN Length) {
  return RunChosen(CompareNarrow, CompareWide, Destination, Source, Length);
}

[[gnu::always_inline]] inline VOID *LongFill(VOID *Buffer, UINTN Length, UINT64 Word) {
  return RunChosen(FillNarrow, FillWide, Buffer, Length, Word);
}

// The zero fill is one of the fills here.
[[gnu::always_inline]] inline VOID *LongZero(VOID *Buffer, UINTN Length) {
  return LongFill(Buffer, Length, 0);
}

}  // namespace MemLib
