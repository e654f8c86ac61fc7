// EFI_DRIVER_DIAGNOSTICS_PROTOCOL: only its GUID is used so far (whether a driver offers it).
#pragma once

#include <Uefi.h>

inline constinit EFI_GUID gEfiDriverDiagnosticsProtocolGuid = {
    0x0784924f, 0xe296, 0x11d4, {0x9a, 0x49, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
