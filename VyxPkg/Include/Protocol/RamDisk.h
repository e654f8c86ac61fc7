// EFI_RAM_DISK_PROTOCOL: block devices made from memory, such as an image a network boot downloaded.
#pragma once

#include "Protocol/DevicePath.h"

struct EFI_RAM_DISK_PROTOCOL {
  EFI_STATUS(EFIAPI *Register)
  (IN UINT64 RamDiskBase, IN UINT64 RamDiskSize, IN EFI_GUID *RamDiskType,
   IN EFI_DEVICE_PATH_PROTOCOL *ParentDevicePath OPTIONAL, OUT EFI_DEVICE_PATH_PROTOCOL **DevicePath);
  EFI_STATUS(EFIAPI *Unregister)(IN EFI_DEVICE_PATH_PROTOCOL *DevicePath);
};

inline constinit EFI_GUID gEfiRamDiskProtocolGuid = {
    0xab38a0df, 0x6873, 0x44a9, {0x87, 0xe6, 0xd4, 0xeb, 0x56, 0x14, 0x84, 0x49}};
