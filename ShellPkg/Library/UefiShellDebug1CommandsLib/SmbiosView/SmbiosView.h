// smbiosview: the SMBIOS entry points, statistics and structures of the firmware's tables.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

enum : EFI_STRING_ID {
  STR_GET_HELP_SMBIOSVIEW = 786,
};

SHELL_STATUS EFIAPI SmbiosViewMain(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
