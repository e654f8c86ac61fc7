// What the engine and its entry points share.
#pragma once

#include <Library/PrintLib.h>

// The name of a status with an entry in the table, or NULL.
const CHAR8 *InternalPrintLibStatusName(EFI_STATUS Status);

// Up to Count copies of Character (one or two bytes each) while Buffer < EndBuffer; the new end.
// Inline, since the engine writes every character through it.
inline CHAR8 *PrintLibFillCharacters(CHAR8 *Buffer, const CHAR8 *EndBuffer, UINTN Count, UINTN Character,
                                     UINTN Increment) {
  for (; Count != 0 && Buffer < EndBuffer; Count--) {
    Buffer[0] = static_cast<CHAR8>(Character);
    if (Increment != 1) {
      Buffer[1] = static_cast<CHAR8>(Character >> 8);
    }
    Buffer += Increment;
  }
  return Buffer;
}
