// What the general commands share: their string package and its messages.
#pragma once

#include <Library/ShellCommandLib.h>

enum : EFI_STRING_ID {
  STR_LEVEL3_LANGUAGE_NAME = 1,
  STR_GEN_PROBLEM,
  STR_ECHO_ON,
  STR_ECHO_OFF,
  STR_GEN_TOO_MANY,
  STR_GEN_TOO_FEW,
  STR_GEN_PARAM_INV,
  STR_ALIAS_OUTPUT,
  STR_ALIAS_ACCESS_DENIED,
  STR_ALIAS_NOT_FOUND,
  STR_ALIAS_ERROR,
  STR_GET_HELP_ALIAS = 33,
  STR_GET_HELP_ECHO = 35,
};

inline constinit EFI_GUID gShellLevel3HiiGuid = {
    0x4344558d, 0x4ef9, 0x4725, {0xb1, 0xe4, 0x33, 0x76, 0xe8, 0xd6, 0x97, 0x4f}};

extern EFI_HII_HANDLE gShellLevel3HiiHandle;

CONST UINT8 *Level3StringPackages();

SHELL_STATUS EFIAPI ShellCommandRunEcho(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunAlias(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Parses against Table (see ShellCommandWithArguments), runs Body with the package, frees it.
template <typename Body>
SHELL_STATUS Level3WithArguments(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table, IN BOOLEAN NumbersAreValues,
                                 Body &&Run) {
  return ShellCommandWithArguments(Command, Table, NumbersAreValues, gShellLevel3HiiHandle, STR_GEN_PROBLEM, Run);
}
