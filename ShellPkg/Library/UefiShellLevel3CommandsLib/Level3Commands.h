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
  STR_GEN_PARAM_CON,
  STR_HELP_NF,
  STR_HELP_INV,
  STR_HELP_COMMAND,
  STR_HELP_GENERIC,
  STR_HELP_FOOTER,
  STR_HELP_SC_HEADER,
  STR_HELP_SC_DATA,
  STR_GEN_FILE_OPEN,
  STR_GEN_ERR_FILE,
  STR_GEN_ERR_UK,
  STR_TYP_ERROR,
  STR_GET_HELP_HELP = 32,
  STR_GET_HELP_ALIAS = 33,
  STR_GET_HELP_CLS = 34,
  STR_GET_HELP_ECHO = 35,
  STR_GET_HELP_GETMTC = 36,
  STR_GET_HELP_PAUSE = 37,
  STR_GET_HELP_TOUCH = 38,
  STR_GET_HELP_TYPE = 39,
  STR_GET_HELP_VER = 40,
  STR_GEN_SFO_HEADER = 41,
  STR_CLS_OUTPUT_SFO,
  STR_GEN_NO_SCRIPT,
  STR_PAUSE_PROMPT,
  STR_GETMTC_OUTPUT,
  STR_VER_OUTPUT_MAIN_SHELL,
  STR_VER_OUTPUT_SUPPLIER,
  STR_VER_OUTPUT_MAIN_UEFI,
  STR_VER_OUTPUT_SIMPLE,
  STR_VER_EXTRA,
  STR_GEN_PARAM_CONFLICT,
};

inline constinit EFI_GUID gShellLevel3HiiGuid = {
    0x4344558d, 0x4ef9, 0x4725, {0xb1, 0xe4, 0x33, 0x76, 0xe8, 0xd6, 0x97, 0x4f}};

extern EFI_HII_HANDLE gShellLevel3HiiHandle;

CONST UINT8 *Level3StringPackages();

SHELL_STATUS EFIAPI ShellCommandRunEcho(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunAlias(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunType(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunTouch(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunHelp(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunVer(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunCls(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunPause(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunGetMtc(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

inline SHELL_STATUS Level3TooMany(IN CONST CHAR16 *Command) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellLevel3HiiHandle, Command);
  return SHELL_INVALID_PARAMETER;
}

// help's pieces. The list holds names one after another, each with its NUL, in collation order, and an empty
// name at its end (*ListSize bytes in all); an equal name goes after those already there.
EFI_STATUS HelpInsertSorted(IN OUT CHAR16 **List, IN OUT UINTN *ListSize, IN CONST CHAR16 *Name);
// Prints the chosen sections of Command's help: Brief as one "name - text" line of the listing.
EFI_STATUS HelpShowCommandText(IN CONST CHAR16 *Command, IN CONST CHAR16 *Sections OPTIONAL, IN BOOLEAN Brief);

// Parses against Table (see ShellCommandWithArguments), runs Body with the package, frees it.
template <typename Body>
SHELL_STATUS Level3WithArguments(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table, IN BOOLEAN NumbersAreValues,
                                 Body &&Run) {
  return ShellCommandWithArguments(Command, Table, NumbersAreValues, gShellLevel3HiiHandle, STR_GEN_PROBLEM, Run);
}

// The walk type and touch share: every file the positional arguments name, argument by argument. An argument
// that matches nothing is reported with OpenFailId (command, argument) and ends the walk; an entry that did not
// open is reported as such; Visit gets every other entry and may set the status. A break ends the walk with
// SHELL_ABORTED.
template <typename Visit>
SHELL_STATUS Level3ForEachListedFile(IN CONST CHAR16 *Command, IN SHELL_ARG_PACKAGE *Package, IN UINT64 OpenMode,
                                     IN EFI_STRING_ID OpenFailId, Visit &&Each) {
  if (ShellArgsGetPositional(Package, 1) == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gShellLevel3HiiHandle, Command);
    return SHELL_INVALID_PARAMETER;
  }
  SHELL_STATUS Status = SHELL_SUCCESS;
  BOOLEAN Broken = FALSE;
  for (UINTN Position = 1; CONST CHAR16 *Argument = ShellArgsGetPositional(Package, Position); Position++) {
    EFI_SHELL_FILE_INFO *List = nullptr;
    if (EFI_ERROR(ShellLibOpenFileList(Argument, OpenMode, &List)) || List == nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, OpenFailId, gShellLevel3HiiHandle, Command, Argument);
      Status = SHELL_NOT_FOUND;
      break;
    }
    for (EFI_LIST_ENTRY *Node = GetFirstNode(&List->Link); Node != &List->Link && !Broken;
         Node = GetNextNode(&List->Link, Node)) {
      auto *File = reinterpret_cast<EFI_SHELL_FILE_INFO *>(Node);
      Broken = ShellLibCheckExecutionBreak();
      if (Broken) {
        break;
      }
      if (EFI_ERROR(File->Status)) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_OPEN, gShellLevel3HiiHandle, Command, File->FileName);
        Status = SHELL_NOT_FOUND;
      } else {
        Each(File, &Status);
      }
    }
    ShellLibFreeFileList(&List);
    if (Broken) {
      break;
    }
  }
  return Broken || ShellLibCheckExecutionBreak() ? SHELL_ABORTED : Status;
}
