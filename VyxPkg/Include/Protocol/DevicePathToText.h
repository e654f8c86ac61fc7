// The firmware's device-path-to-text protocol.
#pragma once

#include "Protocol/DevicePath.h"

using EFI_DEVICE_PATH_TO_TEXT_NODE = CHAR16 *(EFIAPI *)(IN CONST EFI_DEVICE_PATH_PROTOCOL *DeviceNode,
                                                        IN BOOLEAN DisplayOnly, IN BOOLEAN AllowShortcuts);
using EFI_DEVICE_PATH_TO_TEXT_PATH = CHAR16 *(EFIAPI *)(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                                        IN BOOLEAN DisplayOnly, IN BOOLEAN AllowShortcuts);

struct EFI_DEVICE_PATH_TO_TEXT_PROTOCOL {
  // Converts the one node it is given, while ConvertDevicePathToText follows the nodes up to the
  // end of the path. The text comes from pool, so the caller frees it.
  EFI_DEVICE_PATH_TO_TEXT_NODE ConvertDeviceNodeToText;
  EFI_DEVICE_PATH_TO_TEXT_PATH ConvertDevicePathToText;
};
// Two function pointers of 8 bytes each, so the check holds on 64-bit targets alone.
static_assert(sizeof(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL) == 16);

inline constinit EFI_GUID gEfiDevicePathToTextProtocolGuid = {
    0x8b843e20, 0x8132, 0x4852, {0x90, 0xcc, 0x55, 0x1a, 0x4e, 0x4a, 0x7f, 0x1c}};
