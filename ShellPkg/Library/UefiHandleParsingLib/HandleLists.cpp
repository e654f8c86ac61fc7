#include <Library/HandleParsingLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

EFI_HANDLE *EFIAPI HandleParsingHandlesWithProtocol(IN CONST EFI_GUID *ProtocolGuid OPTIONAL) {
  const EFI_LOCATE_SEARCH_TYPE Search = ProtocolGuid == nullptr ? AllHandles : ByProtocol;
  EFI_GUID *Protocol = const_cast<EFI_GUID *>(ProtocolGuid);
  UINTN Size = 0;
  if (gBS->LocateHandle(Search, Protocol, nullptr, &Size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  // The room for the terminator stays zero: LocateHandle is told only of the room before it.
  EFI_HANDLE *Handles = static_cast<EFI_HANDLE *>(PoolAllocZero(Size + sizeof(EFI_HANDLE)));
  if (Handles == nullptr) {
    return nullptr;
  }
  if (EFI_ERROR(gBS->LocateHandle(Search, Protocol, nullptr, &Size, Handles))) {
    PoolFree(Handles);
    return nullptr;
  }
  Handles[Size / sizeof(EFI_HANDLE)] = nullptr;
  return Handles;
}
