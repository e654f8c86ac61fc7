// The network command library: its string package and the commands whose handlers exist.
#pragma once

#include <Uefi.h>

EFI_STATUS EFIAPI ShellNetwork1CommandsLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI ShellNetwork1CommandsLibDestructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
