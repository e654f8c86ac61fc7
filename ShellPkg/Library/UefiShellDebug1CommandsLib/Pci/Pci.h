// pci: lists the PCI functions the root bridges reach, or shows one function's configuration space.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

enum : EFI_STRING_ID {
  STR_GET_HELP_PCI = 785,
  STR_PCI_NO_FIND = 1100,
  STR_PCI_HANDLE_CFG_ERR = 1101,
  STR_PCI_CANNOT_READ = 1102,
  STR_PCI_NOT_HEX = 1103,
};

SHELL_STATUS EFIAPI PciMain(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
