// What the script-flow commands share: their string package and its messages, the script checks and the
// block-tag search.
#pragma once

#include <Library/ShellCommandLib.h>

enum : EFI_STRING_ID {
  STR_LEVEL1_LANGUAGE_NAME = 1,
  STR_GEN_PROBLEM,
  STR_GEN_TOO_MANY,
  STR_GEN_TOO_FEW,
  STR_GEN_PARAM_INV,
  STR_STALL_FAILED,
  STR_GEN_NO_SCRIPT,
  STR_SYNTAX_NO_MATCHING,
  STR_FOR_INDEX_VAR,
  STR_FOR_BAD_ARGUMENT,
  STR_IF_SYNTAX_ANALYZING,
  STR_IF_SYNTAX_AFTER,
  STR_IF_NO_OPERATOR,
  STR_IF_THEN_FOLLOWED,
  STR_IF_SYNTAX_AFTER_WORD,
  STR_GET_HELP_EXIT = 16,
  STR_GET_HELP_FOR,
  STR_GET_HELP_ENDFOR,
  STR_GET_HELP_GOTO,
  STR_GET_HELP_ENDIF,
  STR_GET_HELP_IF,
  STR_GET_HELP_SHIFT,
  STR_GET_HELP_ELSE,
  STR_GET_HELP_STALL,
};
static_assert(STR_IF_SYNTAX_AFTER_WORD < STR_GET_HELP_EXIT && STR_GET_HELP_STALL == 24);

inline constinit EFI_GUID gShellLevel1HiiGuid = {
    0xdec5daa4, 0x6781, 0x4820, {0x9c, 0x63, 0xa7, 0xb0, 0xe4, 0xf1, 0xdb, 0x31}};

extern EFI_HII_HANDLE gShellLevel1HiiHandle;

CONST UINT8 *Level1StringPackages();

SHELL_STATUS EFIAPI ShellCommandRunExit(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunStall(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunFor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunEndFor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunIf(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunElse(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunEndIf(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunGoto(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunShift(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Parses against Table (see ShellCommandWithArguments), runs Body with the package, frees it.
template <typename Body>
SHELL_STATUS Level1WithArguments(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table, Body &&Run) {
  return ShellCommandWithArguments(Command, Table, FALSE, gShellLevel1HiiHandle, STR_GEN_PROBLEM, Run);
}
// Text as a number (decimal, else hexadecimal); FALSE with the invalid-argument message when it is none.
BOOLEAN Level1NumberValue(IN CONST CHAR16 *Command, IN CONST CHAR16 *Text, OUT UINT64 *Value);
// The one positional value a command takes; NULL with the message printed when there are more or none.
CONST CHAR16 *Level1SingleValue(IN CONST CHAR16 *Command, IN SHELL_ARG_PACKAGE *Package, OUT SHELL_STATUS *Status);

// Script-only commands: sets up the collation (and binds the shell library with BindLibrary), then TRUE
// inside a script; outside one the message naming Command is printed.
BOOLEAN Level1InScript(IN CONST CHAR16 *Command, IN BOOLEAN BindLibrary);
// The start of for and if: inside a script and with at least MinimumArgc words; FALSE with *Status set (and
// the message printed) when the command must stop.
BOOLEAN Level1ScriptCommandStart(IN CONST CHAR16 *Command, IN UINTN MinimumArgc, OUT SHELL_STATUS *Status);
// "No matching Wanted for Statement", with the current line's number (0 when there is none).
VOID Level1PrintNoMatch(IN CONST CHAR16 *Wanted, IN CONST CHAR16 *Statement, IN SHELL_SCRIPT_FILE *Script OPTIONAL);
// A message with one text and the current line's number.
VOID Level1PrintWithLine(IN EFI_STRING_ID Message, IN CONST CHAR16 *Text OPTIONAL,
                         IN SHELL_SCRIPT_FILE *Script OPTIONAL);
// A stored line's first word: leading blanks and tabs skipped, up to the first blank. *Length is its length.
CONST CHAR16 *Level1FirstWord(IN CONST CHAR16 *Text, OUT UINTN *Length);

// The block-tag search of the flow commands: from the line NextNode gives after the current one, the first
// line whose first word closes the block (DecrementerTag at depth 0, IncrementerTag nesting deeper) or, with a
// Label, the line whose first word is Label outside deeper blocks; WrapAround goes on from the script's top to
// the current line. Unless FindOnly the found line (or with MovePast the one after it) becomes current.
using SHELL_LIST_STEP = EFI_LIST_ENTRY *(EFIAPI *)(IN CONST EFI_LIST_ENTRY *List, IN CONST EFI_LIST_ENTRY *Node);
BOOLEAN ScriptFindTagLine(IN SHELL_LIST_STEP NextNode, IN CONST CHAR16 *DecrementerTag, IN CONST CHAR16 *IncrementerTag,
                          IN CONST CHAR16 *Label OPTIONAL, IN SHELL_SCRIPT_FILE *ScriptFile OPTIONAL,
                          IN BOOLEAN MovePast, IN BOOLEAN FindOnly, IN BOOLEAN WrapAround);

// The search without a label; when it finds nothing, "No matching Wanted for Statement" is printed.
BOOLEAN Level1FindBlockPartner(IN SHELL_SCRIPT_FILE *Script OPTIONAL, IN SHELL_LIST_STEP NextNode,
                               IN CONST CHAR16 *DecrementerTag, IN CONST CHAR16 *IncrementerTag, IN BOOLEAN MovePast,
                               IN BOOLEAN FindOnly, IN CONST CHAR16 *Wanted, IN CONST CHAR16 *Statement);

// The for command's loop variables on a script's list (names compared as they are written).
BOOLEAN ForVariableExists(IN CONST CHAR16 *Name, IN EFI_LIST_ENTRY *List);
EFI_STATUS ForVariableAssign(IN CONST CHAR16 *Name, IN CONST CHAR16 *Value, IN OUT EFI_LIST_ENTRY *List);
BOOLEAN ForVariableDelete(IN CONST CHAR16 *Name, IN OUT EFI_LIST_ENTRY *List);
BOOLEAN ForNumberTextIsValid(IN CONST CHAR16 *Text OPTIONAL);
// The value of a range number (stopping at a blank); all ones when it is none.
UINTN ForNumberFromText(IN CONST CHAR16 *Text);
