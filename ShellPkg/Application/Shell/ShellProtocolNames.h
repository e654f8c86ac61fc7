// The shell protocol's members that name devices and GUIDs.
#pragma once

#include <Uefi.h>
#include <Protocol/Shell.h>

EFI_STATUS EFIAPI ShellGetDeviceName(IN EFI_HANDLE DeviceHandle, IN EFI_SHELL_DEVICE_NAME_FLAGS Flags,
                                     IN CHAR8 *Language, OUT CHAR16 **BestDeviceName);
EFI_STATUS EFIAPI ShellGetGuidName(IN CONST EFI_GUID *Guid, OUT CONST CHAR16 **GuidName);
EFI_STATUS EFIAPI ShellGetGuidFromName(IN CONST CHAR16 *GuidName, OUT EFI_GUID *Guid);
