// The device manager page of the boot menu: the configuration form sets drivers published with the
// platform-setup class, network devices gathered by their MAC address.
#pragma once

#include <Uefi.h>

inline constinit EFI_GUID gDeviceManagerFormSetGuid = {
    0x3ebfa8e6, 0x511d, 0x4b5b, {0xa9, 0x5f, 0xfb, 0x38, 0x26, 0x0f, 0x1c, 0x27}};
// The class of the form sets a platform's setup lists.
inline constinit EFI_GUID gPlatformSetupClassGuid = {
    0x93039971, 0x8545, 0x4b04, {0xb4, 0x5e, 0x32, 0xeb, 0x83, 0x26, 0x04, 0x0e}};

// Installs the page's configuration access, publishes its forms and builds the device list.
EFI_STATUS EFIAPI DeviceManagerUiLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI DeviceManagerUiLibDestructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
