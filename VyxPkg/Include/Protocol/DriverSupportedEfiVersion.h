// EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL: the version of the UEFI specification a driver follows.
#pragma once

#include <Uefi.h>

struct EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL {
  UINT32 Length;  // of this structure
  UINT32 FirmwareVersion;
};
static_assert(sizeof(EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL) == 8);

inline constinit EFI_GUID gEfiDriverSupportedEfiVersionProtocolGuid = {
    0x5c198761, 0x16a8, 0x4e69, {0x97, 0x2c, 0x89, 0xd6, 0x79, 0x54, 0xf8, 0x1d}};
