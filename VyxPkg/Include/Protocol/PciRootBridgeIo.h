// EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL: only its GUID is used so far (its handles are connected first).
#pragma once

#include <Uefi.h>

inline constinit EFI_GUID gEfiPciRootBridgeIoProtocolGuid = {
    0x2f707ebb, 0x4a1a, 0x11d4, {0x9a, 0x38, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
