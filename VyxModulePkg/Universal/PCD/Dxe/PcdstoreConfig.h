// Build-time settings of the configuration database service.
#pragma once

#include <Uefi.h>

// The driver's own firmware file, whose raw section holds its database.
inline constinit EFI_GUID gPcdstoreFileGuid = {
    0x80cf7257, 0x87ab, 0x47f9, {0xa3, 0xfe, 0xd5, 0x0b, 0x76, 0xd8, 0x95, 0x41}};
