// EFI_DRIVER_DIAGNOSTICS2_PROTOCOL: only its GUID is used so far (whether a driver offers it).
#pragma once

#include <Uefi.h>

inline constinit EFI_GUID gEfiDriverDiagnostics2ProtocolGuid = {
    0x4d330321, 0x025f, 0x4aac, {0x90, 0xd8, 0x5e, 0xd9, 0x00, 0x17, 0x3b, 0x63}};
