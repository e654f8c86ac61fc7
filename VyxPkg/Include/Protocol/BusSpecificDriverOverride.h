// EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL: the drivers a bus prefers for one of its controllers, in order.
#pragma once

#include "Uefi/UefiBaseType.h"

struct EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL;

// *DriverImageHandle NULL asks for the first driver, a driver asks for the next; EFI_NOT_FOUND after the last.
using EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_GET_DRIVER =
    EFI_STATUS(EFIAPI *)(IN EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL *This, IN OUT EFI_HANDLE *DriverImageHandle);

struct EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL {
  EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_GET_DRIVER GetDriver;
};

inline constinit EFI_GUID gEfiBusSpecificDriverOverrideProtocolGuid = {
    0x3bc1b285, 0x8a15, 0x4a82, {0xaa, 0xbf, 0x4d, 0x7d, 0x13, 0xfb, 0x32, 0x65}};
