/*
 * Wraps the boot service and shell lookups that lead from a protocol to its handles and from a
 * handle to its names.
 */
#include <Library/DevicePathLib.h>

#include "Map.h"

EFI_HANDLE *MapHandlesWith(IN CONST EFI_GUID *Protocol, OUT UINTN *Count, OUT EFI_STATUS *Status OPTIONAL) {
  EFI_HANDLE *Handles = nullptr;
  *Count = 0;
  const EFI_STATUS Located =
      gBS->LocateHandleBuffer(ByProtocol, const_cast<EFI_GUID *>(Protocol), nullptr, Count, &Handles);
  if (Status != nullptr) {
    *Status = Located;
  }
  // Finding no handle is an error here too (EFI_NOT_FOUND), so callers may loop on Count without a
  // null check.
  if (EFI_ERROR(Located)) {
    *Count = 0;
    return nullptr;
  }
  return Handles;
}

// The test form of OpenProtocol hands out no interface and needs no CloseProtocol.
BOOLEAN MapHandleHas(IN EFI_HANDLE Handle, IN CONST EFI_GUID *Protocol) {
  return !EFI_ERROR(gBS->OpenProtocol(Handle, const_cast<EFI_GUID *>(Protocol), nullptr, gImageHandle, nullptr,
                                      EFI_OPEN_PROTOCOL_TEST_PROTOCOL));
}

CONST CHAR16 *MapNamesOfHandle(IN EFI_HANDLE Handle) {
  EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Handle);
  // The lookup moves the pointer it is given to the path's end.
  return Path == nullptr ? nullptr : gShellProtocolInstance->GetMapFromDevicePath(&Path);
}
