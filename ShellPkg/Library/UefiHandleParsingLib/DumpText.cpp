// What every protocol dump is built with: the protocol's interface and the texts of the handle-parsing package.
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ProtocolDumps.h"

VOID *DumpedInterface(EFI_HANDLE TheHandle, EFI_GUID *Protocol) {
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(TheHandle, Protocol, &Interface, gImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return nullptr;
  }
  return Interface;
}

CHAR16 *DumpText(EFI_STRING_ID Id) { return HiiLookupString(HandleParsingHiiHandle(), Id, nullptr); }

CHAR16 *DumpFormat(UINTN Id, ...) {
  CHAR16 *Format = DumpText(EFI_STRING_ID(Id));
  if (Format == nullptr) {
    return nullptr;
  }
  VA_LIST Marker;
  VA_START(Marker, Id);
  CHAR16 *Text = AppendFormattedStringVa(nullptr, Format, Marker);
  VA_END(Marker);
  PoolFree(Format);
  return Text;
}
