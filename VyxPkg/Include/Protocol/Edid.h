// EFI_EDID_DISCOVERED_PROTOCOL and EFI_EDID_ACTIVE_PROTOCOL: a display's EDID as read from it, and as in use.
#pragma once

#include "Uefi/UefiBaseType.h"

struct EFI_EDID_DISCOVERED_PROTOCOL {
  UINT32 SizeOfEdid;
  UINT8 *Edid;
};
using EFI_EDID_ACTIVE_PROTOCOL = EFI_EDID_DISCOVERED_PROTOCOL;

inline constinit EFI_GUID gEfiEdidDiscoveredProtocolGuid = {
    0x1c0c34f6, 0xd380, 0x41fa, {0xa0, 0x49, 0x8a, 0xd0, 0x6c, 0x1a, 0x66, 0xaa}};
inline constinit EFI_GUID gEfiEdidActiveProtocolGuid = {
    0xbd8c1056, 0x9f36, 0x44ec, {0x92, 0xa8, 0xa6, 0x33, 0x7f, 0x81, 0x79, 0x86}};
