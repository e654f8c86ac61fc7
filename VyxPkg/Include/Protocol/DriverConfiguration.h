// EFI_DRIVER_CONFIGURATION_PROTOCOL: the first version; the same members, languages as ISO 639-2 codes.
#pragma once

#include <Protocol/DriverConfiguration2.h>

using EFI_DRIVER_CONFIGURATION_PROTOCOL = EFI_DRIVER_CONFIGURATION2_PROTOCOL;

inline constinit EFI_GUID gEfiDriverConfigurationProtocolGuid = {
    0x107a772b, 0xd5e1, 0x11d4, {0x9a, 0x46, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
