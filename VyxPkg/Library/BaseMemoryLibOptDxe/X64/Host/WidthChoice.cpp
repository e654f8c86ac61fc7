// The choice of width on x86-64 hosts: 32-byte vectors where the processor and the system support
// AVX2, 16-byte ones elsewhere, made at the first long range. Images for firmware never get this
// file: firmware may leave the vector unit off.
#include "MemLibLongRoutines.h"

namespace MemLib {

namespace {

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

}  // namespace

// Zero before any code runs, so no constructor; a second thread that asks at the same time finds the
// same answer.
UINT8 ChosenWidth;

UINT8 ChooseWidth() {
  const UINT8 Chosen = ProcessorHasAvx2() ? WideWidth : NarrowWidth;
  __atomic_store_n(&ChosenWidth, Chosen, __ATOMIC_RELAXED);
  return Chosen;
}

}  // namespace MemLib
