// What every protocol dump is built with: the protocol's interface and the texts of the handle-parsing package.
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ProtocolDumps.h"

// Looks up a protocol's interface on a handle and builds dump text piece by piece from format
// strings in the string package. DumpFormat starts a text and DumpAppend extends one. Both go
// through AppendDumpVa, which frees the text it was given and returns a new one or null, so
// callers keep nothing but the result.
VOID *DumpedInterface(EFI_HANDLE TheHandle, EFI_GUID *Protocol) {
  VOID *Interface = nullptr;
  if (EFI_ERROR(
          gBS->OpenProtocol(TheHandle, Protocol, &Interface, gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return nullptr;
  }
  return Interface;
}

CHAR16 *DumpText(EFI_STRING_ID Id) {
  return HiiLookupString(HandleParsingHiiHandle(), Id, nullptr);
}

namespace {

CHAR16 *AppendDumpVa(CHAR16 *Text, UINTN Id, VA_LIST Marker) {
  CHAR16 *Format = DumpText(EFI_STRING_ID(Id));
  CHAR16 *Result = Format != nullptr ? AppendFormattedStringVa(Text, Format, Marker) : nullptr;
  if (Format != nullptr) {
    PoolFree(Format);
  }
  // Freed on failure too, so a caller that gets null has nothing left to release.
  if (Text != nullptr) {
    PoolFree(Text);
  }
  return Result;
}

}  // namespace

CHAR16 *DumpFormat(UINTN Id, ...) {
  VA_LIST Marker;
  VA_START(Marker, Id);
  CHAR16 *Text = AppendDumpVa(nullptr, Id, Marker);
  VA_END(Marker);
  return Text;
}

CHAR16 *DumpAppend(CHAR16 *Text, UINTN Id, ...) {
  VA_LIST Marker;
  VA_START(Marker, Id);
  CHAR16 *Result = AppendDumpVa(Text, Id, Marker);
  VA_END(Marker);
  return Result;
}
