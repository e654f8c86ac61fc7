// X64: long copies and fills of the narrow widths use the string instructions, which the processor
// runs in whole cache lines (fast strings) and which need no vector registers, which firmware may
// leave disabled. They start slowly (a 1 KiB fill takes four times as long as with 32-byte vectors),
// so loops of 32-byte vectors never hand over to them.
#pragma once

#include <Uefi.h>

namespace MemLib {

template <UINTN Width>
constexpr bool StringInstructionsPay = Width < 32;
constexpr UINTN StringInstructionThreshold = 1024;
// Beyond what the caches hold, stores that bypass them save reading every destination line first
// (twice as fast here). A copy passes twice its length through the cache, so it bypasses it from
// half the length a fill does. Copies prefetch their source ahead to keep enough reads in flight.
// Each loop is a single asm block with scratch registers only, so the short paths of the routines
// around it keep their registers.
constexpr UINTN CopyNonTemporalThreshold = UINTN(16) << 20;
constexpr UINTN FillNonTemporalThreshold = UINTN(32) << 20;

inline void CopyString(UINT8 *&To, const UINT8 *&From, UINTN Length) {
  __asm__ volatile("rep movsb" : "+D"(To), "+S"(From), "+c"(Length) : : "memory");
}

inline void FillString(UINT8 *&To, UINTN Length, UINT8 Byte) {
  __asm__ volatile("rep stosb" : "+D"(To), "+c"(Length) : "a"(Byte) : "memory");
}

// Whole lines from the destination's line boundary, in ascending order, so a destination below an
// overlapping source is still right.
inline void CopyNonTemporal(UINT8 *To, const UINT8 *From, UINTN Length) {
  const UINTN Head = (0 - reinterpret_cast<UINTN>(To)) & 63;
  CopyString(To, From, Head);
  UINTN Lines = (Length - Head) / 64;
  UINT64 A, B, C, D;
  __asm__ volatile(
      "1:\n\t"
      "prefetcht0 4096(%[From])\n\t"
      "movq (%[From]), %[A]\n\tmovq 8(%[From]), %[B]\n\tmovq 16(%[From]), %[C]\n\tmovq 24(%[From]), %[D]\n\t"
      "movnti %[A], (%[To])\n\tmovnti %[B], 8(%[To])\n\tmovnti %[C], 16(%[To])\n\tmovnti %[D], 24(%[To])\n\t"
      "movq 32(%[From]), %[A]\n\tmovq 40(%[From]), %[B]\n\tmovq 48(%[From]), %[C]\n\tmovq 56(%[From]), %[D]\n\t"
      "movnti %[A], 32(%[To])\n\tmovnti %[B], 40(%[To])\n\tmovnti %[C], 48(%[To])\n\tmovnti %[D], 56(%[To])\n\t"
      "addq $64, %[From]\n\taddq $64, %[To]\n\tdecq %[Lines]\n\tjnz 1b\n\t"
      "sfence"
      : [To] "+r"(To), [From] "+r"(From), [Lines] "+r"(Lines), [A] "=&r"(A), [B] "=&r"(B), [C] "=&r"(C), [D] "=&r"(D)
      :
      : "memory", "cc");
  CopyString(To, From, (Length - Head) & 63);
}

// Ascending byte order gives the right result also when the destination lies below the source.
template <UINTN Width>
inline BOOLEAN CopyForwardLong(UINT8 *To, const UINT8 *From, UINTN Length) {
  if (Length >= CopyNonTemporalThreshold) {
    CopyNonTemporal(To, From, Length);
    return TRUE;
  }
  if (!StringInstructionsPay<Width> || Length < StringInstructionThreshold) {
    return FALSE;
  }
  CopyString(To, From, Length);
  return TRUE;
}

// Whole lines from the buffer's line boundary; the ends by the string instruction.
inline void FillNonTemporal(UINT8 *Buffer, UINTN Length, UINT64 Word) {
  const UINT8 Byte = static_cast<UINT8>(Word);
  const UINTN Head = (0 - reinterpret_cast<UINTN>(Buffer)) & 63;
  FillString(Buffer, Head, Byte);
  UINTN Lines = (Length - Head) / 64;
  __asm__ volatile(
      "1:\n\t"
      "movnti %[Word], (%[To])\n\tmovnti %[Word], 8(%[To])\n\tmovnti %[Word], 16(%[To])\n\t"
      "movnti %[Word], 24(%[To])\n\tmovnti %[Word], 32(%[To])\n\tmovnti %[Word], 40(%[To])\n\t"
      "movnti %[Word], 48(%[To])\n\tmovnti %[Word], 56(%[To])\n\t"
      "addq $64, %[To]\n\tdecq %[Lines]\n\tjnz 1b\n\t"
      "sfence"
      : [To] "+r"(Buffer), [Lines] "+r"(Lines)
      : [Word] "r"(Word)
      : "memory", "cc");
  FillString(Buffer, (Length - Head) & 63, Byte);
}

// Only for a value repeated byte by byte; a 16-bit pattern of two different bytes takes the ladder.
template <UINTN Width>
inline BOOLEAN FillLong(UINT8 *Buffer, UINTN Length, UINT64 Word) {
  const bool Bypass = Length >= FillNonTemporalThreshold;
  if (!Bypass && (!StringInstructionsPay<Width> || Length < StringInstructionThreshold)) {
    return FALSE;
  }
  const UINT8 Byte = static_cast<UINT8>(Word);
  if (Word != Byte * 0x0101010101010101ULL) {
    return FALSE;
  }
  // Zeros beyond the caches go fastest by the string instruction, which writes them without reading the
  // lines first (a 64 MiB zero fill 3.3 -> 2.2 ms here; other values it reads first).
  if (Bypass && Word != 0) {
    FillNonTemporal(Buffer, Length, Word);
  } else {
    FillString(Buffer, Length, Byte);
  }
  return TRUE;
}

}  // namespace MemLib
