// Vendor GUID of the messaging node that addresses a SAS device.
#pragma once

#include "Uefi/UefiBaseType.h"

inline constinit EFI_GUID gEfiSasDevicePathGuid = {
    0xd487ddb4, 0x008b, 0x11d9, {0xaf, 0xdc, 0x00, 0x10, 0x83, 0xff, 0xca, 0x4d}};
