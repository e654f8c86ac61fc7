// A firmware volume in memory with one file of one raw section: where the configuration database driver finds
// its database on a firmware that has no flash volume of ours.
#pragma once

#include <Uefi.h>
#include <Protocol/DevicePath.h>

// Installs the volume on a new handle; the volume keeps Section (pool) for good. *FilePath (pool) names the file
// in the volume, as the driver is loaded from it.
EFI_STATUS InstallDatabaseVolume(IN CONST EFI_GUID *File, IN VOID *Section, IN UINTN SectionSize,
                                 OUT EFI_HANDLE *Volume, OUT EFI_DEVICE_PATH_PROTOCOL **FilePath);
