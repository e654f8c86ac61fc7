// The value-to-text helpers the engine and the drivers command use.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

#include "PrintLibInternal.h"

// Stores the digits least significant first behind a NUL at Buffer[0] and returns the address of
// the last one written, so a reader walks backwards until it meets the NUL. 120 in radix 10 is
// stored as NUL, '0', '2', '1', and the address of the '1' is returned. Zero still gives one '0',
// because the loop tests Value only after storing a digit.
CHAR8 *EFIAPI InternalPrintLibValueToDigits(OUT CHAR8 *Buffer, IN UINT64 Value, IN UINTN Radix) {
  static constexpr CHAR8 mPrintDigitTable[] = "0123456789ABCDEF";
  *Buffer = 0;
  do {
    // The engine's two radixes divide by constants, which needs no divide instruction.
    UINT64 Quotient;
    if (Radix == 16) {
      Quotient = Value >> 4;
    } else if (Radix == 10) {
      Quotient = Value / 10;
    } else {
      Quotient = DivU64x32(Value, static_cast<UINT32>(Radix));
    }
    *++Buffer = mPrintDigitTable[Value - Quotient * Radix];
    Value = Quotient;
  } while (Value != 0);
  return Buffer;
}

CHAR8 *EFIAPI InternalPrintLibFill(OUT CHAR8 *Buffer, IN CHAR8 *EndBuffer, IN INTN Count, IN UINTN Character,
                                   IN INTN Increment) {
  // A negative Count has to stop here, since the cast to UINTN would turn it into a huge one.
  return Count <= 0 ? Buffer
                    : PrintLibFillCharacters(Buffer, EndBuffer, static_cast<UINTN>(Count), Character,
                                             static_cast<UINTN>(Increment));
}

// Writes at most two characters, sign included, and a NUL, so 42 and -9 fit while 100 and -10
// return RETURN_BUFFER_TOO_SMALL with Buffer untouched.
RETURN_STATUS EFIAPI InternalPrintLibValueText(OUT CHAR16 *Buffer, IN INT64 Value) {
  constexpr UINTN Room = 2;
  if (Buffer == nullptr) {
    return RETURN_INVALID_PARAMETER;
  }
  CHAR8 Digits[PRINT_VALUE_BUFFER_SIZE];
  // Negated as unsigned, because the magnitude of the lowest INT64 does not fit in an INT64.
  const UINT64 Magnitude = Value < 0 ? 0 - static_cast<UINT64>(Value) : static_cast<UINT64>(Value);
  const CHAR8 *Last = InternalPrintLibValueToDigits(Digits, Magnitude, 10);
  const UINTN Length = static_cast<UINTN>(Last - Digits) + (Value < 0 ? 1 : 0);
  if (Length > Room) {
    return RETURN_BUFFER_TOO_SMALL;
  }
  CHAR16 *Cursor = Buffer;
  if (Value < 0) {
    *Cursor++ = '-';
  }
  for (const CHAR8 *Digit = Last; *Digit != 0; Digit--) {
    *Cursor++ = static_cast<CHAR16>(*Digit);
  }
  *Cursor = 0;
  return RETURN_SUCCESS;
}
