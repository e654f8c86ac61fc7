// What the file and environment commands share: their string package and its messages.
#pragma once

#include <Library/ShellCommandLib.h>

enum : EFI_STRING_ID {
  STR_LEVEL2_LANGUAGE_NAME = 1,
  STR_GEN_PROBLEM,
  STR_GEN_TOO_MANY,
  STR_GEN_NO_VALUE,
  STR_SET_DISP,
  STR_SET_NF,
  STR_SET_ND,
  STR_SET_ERROR_SET,
  STR_GET_HELP_SET = 144,
};

inline constinit EFI_GUID gShellLevel2HiiGuid = {
    0xf95a7ccc, 0x4c55, 0x4426, {0xa7, 0xb4, 0xdc, 0x89, 0x61, 0x95, 0x0b, 0xae}};

extern EFI_HII_HANDLE gShellLevel2HiiHandle;

CONST UINT8 *Level2StringPackages();

SHELL_STATUS EFIAPI ShellCommandRunSet(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Parses against Table (see ShellCommandWithArguments), runs Body with the package, frees it.
template <typename Body>
SHELL_STATUS Level2WithArguments(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table, Body &&Run) {
  return ShellCommandWithArguments(Command, Table, FALSE, gShellLevel2HiiHandle, STR_GEN_PROBLEM, Run);
}
