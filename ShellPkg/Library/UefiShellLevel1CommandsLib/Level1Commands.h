// What the script-flow commands share: their string package and its messages.
#pragma once

#include <Library/ShellCommandLib.h>

enum : EFI_STRING_ID {
  STR_LEVEL1_LANGUAGE_NAME = 1,
  STR_GEN_PROBLEM,
  STR_GEN_TOO_MANY,
  STR_GEN_TOO_FEW,
  STR_GEN_PARAM_INV,
  STR_STALL_FAILED,
  STR_GET_HELP_EXIT = 16,
  STR_GET_HELP_STALL = 24,
};

inline constinit EFI_GUID gShellLevel1HiiGuid = {
    0xdec5daa4, 0x6781, 0x4820, {0x9c, 0x63, 0xa7, 0xb0, 0xe4, 0xf1, 0xdb, 0x31}};

extern EFI_HII_HANDLE gShellLevel1HiiHandle;

CONST UINT8 *Level1StringPackages();

SHELL_STATUS EFIAPI ShellCommandRunExit(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunStall(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Parses against Table (see ShellCommandWithArguments), runs Body with the package, frees it.
template <typename Body>
SHELL_STATUS Level1WithArguments(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table, Body &&Run) {
  return ShellCommandWithArguments(Command, Table, FALSE, gShellLevel1HiiHandle, STR_GEN_PROBLEM, Run);
}
// Text as a number (decimal, else hexadecimal); FALSE with the invalid-argument message when it is none.
BOOLEAN Level1NumberValue(IN CONST CHAR16 *Command, IN CONST CHAR16 *Text, OUT UINT64 *Value);
// The one positional value a command takes; NULL with the message printed when there are more or none.
CONST CHAR16 *Level1SingleValue(IN CONST CHAR16 *Command, IN SHELL_ARG_PACKAGE *Package, OUT SHELL_STATUS *Status);
