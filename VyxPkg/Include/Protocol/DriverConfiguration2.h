// EFI_DRIVER_CONFIGURATION2_PROTOCOL: only its GUID is used so far (whether a driver offers it).
#pragma once

#include <Uefi.h>

inline constinit EFI_GUID gEfiDriverConfiguration2ProtocolGuid = {
    0xbfd7dc1d, 0x24f1, 0x40d9, {0x82, 0xe7, 0x2e, 0x09, 0xbb, 0x6b, 0x4e, 0xbe}};
