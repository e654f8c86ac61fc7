// EFI_COMPONENT_NAME2_PROTOCOL: the names a driver gives itself and the controllers it manages, in RFC 4646
// languages.
#pragma once

#include <Uefi.h>

// Serves driver and controller names through a table of the same shape as
// EFI_COMPONENT_NAME_PROTOCOL, so the GUID and the language format are what tell the two apart.
struct EFI_COMPONENT_NAME2_PROTOCOL;

using EFI_COMPONENT_NAME2_GET_DRIVER_NAME = EFI_STATUS(EFIAPI *)(IN EFI_COMPONENT_NAME2_PROTOCOL *This,
                                                                 IN CHAR8 *Language, OUT CHAR16 **DriverName);
using EFI_COMPONENT_NAME2_GET_CONTROLLER_NAME = EFI_STATUS(EFIAPI *)(IN EFI_COMPONENT_NAME2_PROTOCOL *This,
                                                                     IN EFI_HANDLE ControllerHandle,
                                                                     IN EFI_HANDLE ChildHandle OPTIONAL,
                                                                     IN CHAR8 *Language, OUT CHAR16 **ControllerName);

struct EFI_COMPONENT_NAME2_PROTOCOL {
  EFI_COMPONENT_NAME2_GET_DRIVER_NAME GetDriverName;
  EFI_COMPONENT_NAME2_GET_CONTROLLER_NAME GetControllerName;
  // Codes are separated by ';' and vary in length, as in "en;fr-FR", so this string cannot stand
  // in for the three-letter list of the older protocol.
  CHAR8 *SupportedLanguages;
};
static_assert(sizeof(EFI_COMPONENT_NAME2_PROTOCOL) == 3 * sizeof(VOID *));

inline constinit EFI_GUID gEfiComponentName2ProtocolGuid = {
    0x6a7a5cff, 0xe8d9, 0x4f70, {0xba, 0xda, 0x75, 0xab, 0x30, 0x25, 0xce, 0x14}};
