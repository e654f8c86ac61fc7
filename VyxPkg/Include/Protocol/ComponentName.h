// EFI_COMPONENT_NAME_PROTOCOL: the older form of the component names, in ISO 639-2 languages.
#pragma once

#include <Uefi.h>

// Lets a caller ask a driver for readable names of itself and of a controller, choosing a language
// from the list that the same table carries.
struct EFI_COMPONENT_NAME_PROTOCOL;

using EFI_COMPONENT_NAME_GET_DRIVER_NAME = EFI_STATUS(EFIAPI *)(IN EFI_COMPONENT_NAME_PROTOCOL *This,
                                                                IN CHAR8 *Language, OUT CHAR16 **DriverName);
using EFI_COMPONENT_NAME_GET_CONTROLLER_NAME = EFI_STATUS(EFIAPI *)(IN EFI_COMPONENT_NAME_PROTOCOL *This,
                                                                    IN EFI_HANDLE ControllerHandle,
                                                                    IN EFI_HANDLE ChildHandle OPTIONAL,
                                                                    IN CHAR8 *Language, OUT CHAR16 **ControllerName);

struct EFI_COMPONENT_NAME_PROTOCOL {
  EFI_COMPONENT_NAME_GET_DRIVER_NAME GetDriverName;
  EFI_COMPONENT_NAME_GET_CONTROLLER_NAME GetControllerName;
  // Codes stand back to back without a separator, so a reader steps three characters at a time:
  // "engfra" offers two languages.
  CHAR8 *SupportedLanguages;
};
// Two function pointers and one string pointer must fill the table without padding.
static_assert(sizeof(EFI_COMPONENT_NAME_PROTOCOL) == 3 * sizeof(VOID *));

inline constinit EFI_GUID gEfiComponentNameProtocolGuid = {
    0x107a772c, 0xd5e1, 0x11d4, {0x9a, 0x46, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
