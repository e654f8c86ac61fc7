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

EFI_HANDLE *EFIAPI HandleParsingHandlesWithProtocols(IN CONST EFI_GUID *CONST *ProtocolGuids) {
  UINTN Total = sizeof(EFI_HANDLE);
  for (CONST EFI_GUID *CONST *Guid = ProtocolGuids; *Guid != nullptr; ++Guid) {
    UINTN Size = 0;
    if (gBS->LocateHandle(ByProtocol, const_cast<EFI_GUID *>(*Guid), nullptr, &Size, nullptr) == EFI_BUFFER_TOO_SMALL) {
      Total += Size;
    }
  }
  if (Total == sizeof(EFI_HANDLE)) {
    return nullptr;
  }
  EFI_HANDLE *Handles = static_cast<EFI_HANDLE *>(PoolAllocZero(Total));
  if (Handles == nullptr) {
    return nullptr;
  }
  // Each protocol's handles go behind the previous ones, into the room left before the terminator.
  UINTN Used = 0;
  for (CONST EFI_GUID *CONST *Guid = ProtocolGuids; *Guid != nullptr; ++Guid) {
    UINTN Size = Total - sizeof(EFI_HANDLE) - Used;
    if (!EFI_ERROR(gBS->LocateHandle(ByProtocol, const_cast<EFI_GUID *>(*Guid), nullptr, &Size,
                                     Handles + Used / sizeof(EFI_HANDLE)))) {
      Used += Size;
    }
  }
  // A handle with several of the protocols is kept where it first occurs.
  const UINTN Count = Used / sizeof(EFI_HANDLE);
  UINTN Kept = 0;
  for (UINTN Index = 0; Index < Count; ++Index) {
    BOOLEAN Seen = FALSE;
    for (UINTN Earlier = 0; Earlier < Kept && !Seen; ++Earlier) {
      Seen = Handles[Earlier] == Handles[Index];
    }
    if (!Seen) {
      Handles[Kept++] = Handles[Index];
    }
  }
  for (UINTN Index = Kept; Index < Count; ++Index) {
    Handles[Index] = nullptr;
  }
  return Handles;
}
