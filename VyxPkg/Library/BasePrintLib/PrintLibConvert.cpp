// The value-to-text helpers the engine and the drivers command use.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

#include "PrintLibInternal.h"

CHAR8 *EFIAPI InternalPrintLibValueToDigits(OUT CHAR8 *Buffer, IN UINT64 Value, IN UINTN Radix) {
  static constexpr CHAR8 mPrintDigitTable[] = "0123456789ABCDEF";
  *Buffer = 0;
  do {
    UINT32 Remainder = 0;
    Value = DivU64x32Remainder(Value, static_cast<UINT32>(Radix), &Remainder);
    *++Buffer = mPrintDigitTable[Remainder];
  } while (Value != 0);
  return Buffer;
}

CHAR8 *EFIAPI InternalPrintLibFill(OUT CHAR8 *Buffer, IN CHAR8 *EndBuffer, IN INTN Count, IN UINTN Character,
                                   IN INTN Increment) {
  for (INTN Index = 0; Index < Count && Buffer < EndBuffer; Index++) {
    Buffer[0] = static_cast<CHAR8>(Character);
    if (Increment != 1) {
      Buffer[1] = static_cast<CHAR8>(Character >> 8);
    }
    Buffer += Increment;
  }
  return Buffer;
}

RETURN_STATUS EFIAPI InternalPrintLibValueText(OUT CHAR16 *Buffer, IN INT64 Value) {
  constexpr UINTN Room = 2;
  if (Buffer == nullptr) {
    return RETURN_INVALID_PARAMETER;
  }
  CHAR8 Digits[PRINT_VALUE_BUFFER_SIZE];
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
