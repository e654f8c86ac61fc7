// The image's fixed list of library constructors and destructors.
#pragma once

#include <Uefi.h>

VOID ShellLibraryConstructors(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
VOID ShellLibraryDestructors(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
