// The routines of x86-64 hosts, in two widths: 32-byte vectors where the processor and the system
// support AVX2, 16-byte ones elsewhere, chosen at the first call. Short ranges take the same path in
// both widths, before the choice, so they pay nothing for it. Images for firmware never get this
// file: firmware may leave the vector unit off.
#include <Library/BaseMemoryLib.h>

#include "../Olm/CompareRanges.h"
#include "../Olm/CopyBytes.h"
#include "HostRoutines.h"

namespace {

using namespace MemLib;

bool ProcessorHasAvx2() {
  UINT32 Eax, Ebx, Ecx, Edx;
  __asm__("cpuid" : "=a"(Eax), "=b"(Ebx), "=c"(Ecx), "=d"(Edx) : "a"(0), "c"(0));
  if (Eax < 7) {
    return false;
  }
  __asm__("cpuid" : "=a"(Eax), "=b"(Ebx), "=c"(Ecx), "=d"(Edx) : "a"(1), "c"(0));
  constexpr UINT32 OsSavesState = 1U << 27, Avx = 1U << 28;
  if ((Ecx & (OsSavesState | Avx)) != (OsSavesState | Avx)) {
    return false;
  }
  // The system must save the vector registers' upper halves (XCR0 bits 1 and 2).
  UINT32 Low, High;
  __asm__("xgetbv" : "=a"(Low), "=d"(High) : "c"(0));
  if ((Low & 6) != 6) {
    return false;
  }
  __asm__("cpuid" : "=a"(Eax), "=b"(Ebx), "=c"(Ecx), "=d"(Edx) : "a"(7), "c"(0));
  return (Ebx & (1U << 5)) != 0;
}

constexpr UINT8 NarrowWidth = 1, WideWidth = 2;

// Zero (not yet chosen) before any code runs, so no constructor; a second thread that asks at the same time finds
// the same answer.
UINT8 ChosenWidth;

// The first call's way: choose, then go on as every later call does.
template <typename Routine, typename... Arguments>
[[gnu::noinline]] auto ChooseAndRun(Routine *Narrow, Routine *Wide, Arguments... Values) {
  const UINT8 Chosen = ProcessorHasAvx2() ? WideWidth : NarrowWidth;
  __atomic_store_n(&ChosenWidth, Chosen, __ATOMIC_RELAXED);
  return (Chosen == WideWidth ? Wide : Narrow)(Values...);
}

// Only calls in tail position, so the common path saves no registers.
template <typename Routine, typename... Arguments>
[[gnu::always_inline]] inline auto Run(Routine *Narrow, Routine *Wide, Arguments... Values) {
  const UINT8 Chosen = __atomic_load_n(&ChosenWidth, __ATOMIC_RELAXED);
  if (Chosen == WideWidth) [[likely]] {
    return Wide(Values...);
  }
  return Chosen == NarrowWidth ? Narrow(Values...) : ChooseAndRun(Narrow, Wide, Values...);
}

[[gnu::always_inline]] inline VOID *Fill(VOID *Buffer, UINTN Length, UINT64 Word) {
  if (Length <= ShortFillLimit) {
    MemLib::FillShort(static_cast<UINT8 *>(Buffer), Length, MemLib::MakeFillPattern(Word));
    return Buffer;
  }
  return Run(FillNarrow, FillWide, Buffer, Length, Word);
}

}  // namespace

VOID *EFIAPI InternalMemCopyMem(OUT VOID *Destination, IN CONST VOID *Source, IN UINTN Length) {
  if (Length <= ShortCopyLimit) {
    MemLib::CopyShort(static_cast<UINT8 *>(Destination), static_cast<const UINT8 *>(Source), Length);
    return Destination;
  }
  return Run(CopyNarrow, CopyWide, Destination, Source, Length);
}

INTN EFIAPI InternalMemCompareMem(IN CONST VOID *Destination, IN CONST VOID *Source, IN UINTN Length) {
  if (Length <= ShortCompareLimit) {
    return MemLib::CompareShort(static_cast<const UINT8 *>(Destination), static_cast<const UINT8 *>(Source), Length);
  }
  return Run(CompareNarrow, CompareWide, Destination, Source, Length);
}

VOID *EFIAPI InternalMemSetMem(OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value) {
  return Fill(Buffer, Length, Value * 0x0101010101010101ULL);
}

VOID *EFIAPI InternalMemSetMem16(OUT VOID *Buffer, IN UINTN Count, IN UINT16 Value) {
  return Fill(Buffer, Count * sizeof(UINT16), Value * 0x0001000100010001ULL);
}

VOID *EFIAPI InternalMemZeroMem(OUT VOID *Buffer, IN UINTN Length) {
  return Fill(Buffer, Length, 0);
}
