// A driver-model FAT file system on every block device whose volume it reads, in place of the firmware's
// own file system where that one can be removed (the firmware's keeps its times, attributes and names
// wrong, and refuses renames).
#pragma once

#include <Uefi.h>

// Installs the driver binding on the image and connects it to the block devices there are now.
EFI_STATUS ComplementFatInstall(IN EFI_HANDLE ImageHandle);
