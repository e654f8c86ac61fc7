// The shell protocol's members for mappings, device paths, volume roots and the current directory.
#pragma once

#include <Uefi.h>
#include <Protocol/DevicePath.h>
#include <Protocol/Shell.h>

CONST EFI_DEVICE_PATH_PROTOCOL *EFIAPI ShellGetDevicePathFromMap(IN CONST CHAR16 *Mapping);
CONST CHAR16 *EFIAPI ShellGetMapFromDevicePath(IN OUT EFI_DEVICE_PATH_PROTOCOL **DevicePath);
EFI_DEVICE_PATH_PROTOCOL *EFIAPI ShellGetDevicePathFromFilePath(IN CONST CHAR16 *Path);
// Whether Path names a mapping of a file system the shell holds (its own map name, else the current directory's);
// looked up without pool, so it can tell a name that is not there from a lookup that ran out of memory.
BOOLEAN ShellPathNamesKnownMapping(IN CONST CHAR16 *Path);
CHAR16 *EFIAPI ShellGetFilePathFromDevicePath(IN CONST EFI_DEVICE_PATH_PROTOCOL *Path);
EFI_STATUS EFIAPI ShellSetMap(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL, IN CONST CHAR16 *Mapping);
CONST CHAR16 *EFIAPI ShellGetCurDir(IN CONST CHAR16 *FileSystemMapping OPTIONAL);
// The current directory ShellGetCurDir(NULL) copies out, read in place (NULL: none), so that a caller without pool
// for a copy does not take it for a shell with no current directory.
CONST CHAR16 *ShellCurDirInPlace();
EFI_STATUS EFIAPI ShellSetCurDir(IN CONST CHAR16 *FileSystem OPTIONAL, IN CONST CHAR16 *Dir);
EFI_STATUS EFIAPI ShellOpenRoot(IN EFI_DEVICE_PATH_PROTOCOL *DevicePath, OUT SHELL_FILE_HANDLE *FileHandle);
EFI_STATUS EFIAPI ShellOpenRootByHandle(IN EFI_HANDLE DeviceHandle, OUT SHELL_FILE_HANDLE *FileHandle);
