// 64-bit multiply, divide and shift.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

// The product is kept modulo 2^64; higher bits are dropped.
UINT64 EFIAPI MulU64x32(IN UINT64 Multiplicand, IN UINT32 Multiplier) {
  return Multiplicand * Multiplier;
}

UINT64 EFIAPI DivU64x32(IN UINT64 Dividend, IN UINT32 Divisor) {
  ASSERT(Divisor != 0);
  return Divisor == 0 ? 0 : Dividend / Divisor;
}

UINT64 EFIAPI DivU64x32Remainder(IN UINT64 Dividend, IN UINT32 Divisor, OUT UINT32 *Remainder OPTIONAL) {
  ASSERT(Divisor != 0);
  if (Divisor == 0) {
    // *Remainder is not written for a zero divisor.
    return 0;
  }
  if (Remainder != nullptr) {
    *Remainder = static_cast<UINT32>(Dividend % Divisor);
  }
  return Dividend / Divisor;
}

UINT64 EFIAPI DivU64x64Remainder(IN UINT64 Dividend, IN UINT64 Divisor) {
  ASSERT(Divisor != 0);
  return Divisor == 0 ? 0 : Dividend / Divisor;
}

UINT32 EFIAPI RemU64x32(IN UINT64 Dividend, IN UINT32 Divisor) {
  // Unlike in the divisions, a zero divisor gives 0 without an assertion.
  return Divisor == 0 ? 0 : static_cast<UINT32>(Dividend % Divisor);
}

UINT64 EFIAPI PagesToBytes(IN UINT64 Pages) {
  // A page is 4 KiB: 3 pages give 0x3000. Counts of 2^52 and above lose their top bits.
  return Pages << 12;
}

UINT64 EFIAPI LShiftU64(IN UINT64 Operand, IN UINTN Count) {
  ASSERT(Count < 64);
  // Shifting by 64 or more is undefined in C++. Past the assertion the mask keeps the shift
  // defined, so 65 shifts by 1.
  return Operand << (Count & 63);
}

UINT64 EFIAPI RShiftU64(IN UINT64 Operand, IN UINTN Count) {
  ASSERT(Count < 64);
  return Operand >> (Count & 63);
}
