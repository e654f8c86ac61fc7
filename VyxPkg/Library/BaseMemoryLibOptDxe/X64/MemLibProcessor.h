// X64: long copies and fills use the string instructions, which the processor runs in whole cache
// lines (fast strings) and which need no vector registers, which firmware may leave disabled.
#pragma once

#include <Uefi.h>

namespace MemLib {

constexpr UINTN StringInstructionThreshold = 1024;

// Ascending byte order gives the right result also when the destination lies below the source.
inline BOOLEAN CopyForwardLong(UINT8 *To, const UINT8 *From, UINTN Length) {
  if (Length < StringInstructionThreshold) {
    return FALSE;
  }
  __asm__ volatile("rep movsb" : "+D"(To), "+S"(From), "+c"(Length) : : "memory");
  return TRUE;
}

// Only for a value repeated byte by byte; a 16-bit pattern of two different bytes takes the ladder.
inline BOOLEAN FillLong(UINT8 *Buffer, UINTN Length, UINT64 Word) {
  const UINT8 Byte = static_cast<UINT8>(Word);
  if (Length < StringInstructionThreshold || Word != Byte * 0x0101010101010101ULL) {
    return FALSE;
  }
  __asm__ volatile("rep stosb" : "+D"(Buffer), "+c"(Length) : "a"(Byte) : "memory");
  return TRUE;
}

}  // namespace MemLib
