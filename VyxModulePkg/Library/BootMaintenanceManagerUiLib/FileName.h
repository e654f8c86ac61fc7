// The name of a file a device path leads to, as the pages that start or add it show it.
#pragma once

#include <Uefi.h>
#include <Protocol/DevicePath.h>

// The text after the last backslash of the path's last file node, in pool; NULL without one.
CHAR16 *FileNameOf(const EFI_DEVICE_PATH_PROTOCOL *Path);
