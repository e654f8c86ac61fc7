// Where the boot menu application is: its firmware file in one of the machine's firmware volumes.
#pragma once

#include <Uefi.h>
#include <Protocol/DevicePath.h>

// A new pool path of the volume holding the menu's file followed by the file's node, or NULL.
EFI_DEVICE_PATH_PROTOCOL *BootMenuPath();
