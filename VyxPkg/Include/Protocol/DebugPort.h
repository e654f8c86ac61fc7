// The debug port protocol's GUID, also the vendor GUID of its messaging node.
#pragma once

#include "Uefi/UefiBaseType.h"

inline constinit EFI_GUID gEfiDebugPortProtocolGuid = {
    0xeba4e8d2, 0x3858, 0x41ec, {0xa2, 0x81, 0x26, 0x47, 0xba, 0x96, 0x60, 0xd0}};
