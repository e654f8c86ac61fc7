/*
 * Gives the HII services pool memory as EfiBootServicesData, with null for a failed allocation;
 * the caller owns each buffer and returns it through Free.
 */
#include "Pool.h"

namespace Hii {

VOID *Pool::Allocate(UINTN Size) const {
  VOID *Buffer = nullptr;
  // A request for zero bytes takes one, so a null result means failure and not an empty buffer.
  if (EFI_ERROR(mBs->AllocatePool(EfiBootServicesData, Size == 0 ? 1 : Size, &Buffer))) {
    return nullptr;
  }
  return Buffer;
}

VOID *Pool::AllocateZero(UINTN Size) const {
  VOID *Buffer = Allocate(Size);
  if (Buffer != nullptr) {
    Zero(Buffer, Size);
  }
  return Buffer;
}

VOID *Pool::Duplicate(const VOID *Source, UINTN Size) const {
  VOID *Buffer = Allocate(Size);
  if (Buffer != nullptr) {
    Copy(Buffer, Source, Size);
  }
  return Buffer;
}

VOID Pool::Free(VOID *Buffer) const {
  if (Buffer != nullptr) {
    mBs->FreePool(Buffer);
  }
}

// Text needs no terminator of its own, as exactly Length characters are read. Three characters
// take 8 bytes, the last two for the added NUL.
CHAR16 *Ucs2Duplicate(const Pool &P, const CHAR16 *Text, UINTN Length) {
  CHAR16 *Copy = static_cast<CHAR16 *>(P.Allocate((Length + 1) * sizeof(CHAR16)));
  if (Copy != nullptr) {
    P.Copy(Copy, Text, Length * sizeof(CHAR16));
    Copy[Length] = u'\0';
  }
  return Copy;
}

CHAR8 *AsciiDuplicate(const Pool &P, const CHAR8 *Text, UINTN Length) {
  CHAR8 *Copy = static_cast<CHAR8 *>(P.Allocate(Length + 1));
  if (Copy != nullptr) {
    P.Copy(Copy, Text, Length);
    Copy[Length] = '\0';
  }
  return Copy;
}

}  // namespace Hii
