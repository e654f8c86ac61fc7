/*
 * Registers the script-flow commands with the shell when the library is loaded, withdraws them
 * when it is unloaded, and holds the checks and messages that their handlers share. A handler
 * first asks whether a script is running, then checks its arguments, and reports a problem through
 * the string package. The package's handle is shared state: the constructor has it filled in, and
 * the printing functions here depend on it.
 */
#include <Library/ShellLevel1CommandsLib.h>

#include <Library/DebugLib.h>

#include "Level1Commands.h"

// Its address goes to both the start and the stop call of the library, so the two work on the same
// registration.
constinit EFI_HII_HANDLE gShellLevel1HiiHandle = nullptr;

namespace {

CONST CHAR16 *EFIAPI Level1ManFileName() {
  return u"ShellCommands";
}

// The table is handed over without a count, so the row with the null name must stay last. Only
// exit has TRUE in the fourth column.
constexpr SHELL_LIBRARY_COMMAND kCommands[] = {
    {u"stall", ShellCommandRunStall, 1, FALSE, STR_GET_HELP_STALL},
    {u"for", ShellCommandRunFor, 1, FALSE, STR_GET_HELP_FOR},
    {u"goto", ShellCommandRunGoto, 1, FALSE, STR_GET_HELP_GOTO},
    {u"if", ShellCommandRunIf, 1, FALSE, STR_GET_HELP_IF},
    {u"shift", ShellCommandRunShift, 1, FALSE, STR_GET_HELP_SHIFT},
    {u"exit", ShellCommandRunExit, 1, TRUE, STR_GET_HELP_EXIT},
    {u"else", ShellCommandRunElse, 1, FALSE, STR_GET_HELP_ELSE},
    {u"endif", ShellCommandRunEndIf, 1, FALSE, STR_GET_HELP_ENDIF},
    {u"endfor", ShellCommandRunEndFor, 1, FALSE, STR_GET_HELP_ENDFOR},
    {nullptr, nullptr, 0, FALSE, 0},
};

}  // namespace

CONST CHAR16 *Level1SingleValue(IN CONST CHAR16 *Command, IN SHELL_ARG_PACKAGE *Package, OUT SHELL_STATUS *Status) {
  *Status = 0;
  // Position 1 is the value, so anything at position 2 is one too many. Checking it first gives a
  // long line its own message, and *Status stays 0 only when a value is returned.
  if (ShellArgsGetPositional(Package, 2) != nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellLevel1HiiHandle, Command);
    *Status = SHELL_INVALID_PARAMETER;
    return nullptr;
  }
  CONST CHAR16 *Value = ShellArgsGetPositional(Package, 1);
  if (Value == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gShellLevel1HiiHandle, Command);
    *Status = SHELL_INVALID_PARAMETER;
  }
  return Value;
}

BOOLEAN Level1NumberValue(IN CONST CHAR16 *Command, IN CONST CHAR16 *Text, OUT UINT64 *Value) {
  if (EFI_ERROR(ShellTextToUint64(Text, Value, FALSE, FALSE))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INV, gShellLevel1HiiHandle, Command, Text);
    return FALSE;
  }
  return TRUE;
}

BOOLEAN Level1InScript(IN CONST CHAR16 *Command, IN BOOLEAN BindLibrary) {
  // Binding comes first because the check below goes through gShellProtocolInstance. Else and
  // endif pass FALSE and leave the binding as it is.
  if (BindLibrary) {
    const EFI_STATUS Bound = ShellLibReinitialize();
    ASSERT_EFI_ERROR(Bound);
  }
  const EFI_STATUS Collation = ShellCommandInitCollation();
  ASSERT_EFI_ERROR(Collation);
  if (gShellProtocolInstance->BatchIsActive()) {
    return TRUE;
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_SCRIPT, gShellLevel1HiiHandle, Command);
  return FALSE;
}

BOOLEAN Level1ScriptCommandStart(IN CONST CHAR16 *Command, IN UINTN MinimumArgc, OUT SHELL_STATUS *Status) {
  *Status = SHELL_SUCCESS;
  // The script check comes before the count, so outside a script the result is SHELL_UNSUPPORTED
  // however many words there are. Argc includes the command itself: a minimum of 2 asks if for at
  // least one more word.
  if (!Level1InScript(Command, TRUE)) {
    *Status = SHELL_UNSUPPORTED;
  } else if (gShellParametersInstance->Argc < MinimumArgc) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gShellLevel1HiiHandle, Command);
    *Status = SHELL_INVALID_PARAMETER;
  }
  return *Status == SHELL_SUCCESS;
}

namespace {

INT32 CurrentLineNumber(SHELL_SCRIPT_FILE *Script) {
  // CurrentLine can be null even when there is a script, so both are tested before the number is
  // read.
  return Script != nullptr && Script->CurrentLine != nullptr ? INT32(Script->CurrentLine->LineNumber) : 0;
}

}  // namespace

VOID Level1PrintNoMatch(IN CONST CHAR16 *Wanted, IN CONST CHAR16 *Statement, IN SHELL_SCRIPT_FILE *Script OPTIONAL) {
  // The arguments after the handle fill the message's placeholders by position, so their order has
  // to fit the string package.
  ShellPrintHiiAt(-1, -1, nullptr, STR_SYNTAX_NO_MATCHING, gShellLevel1HiiHandle, Wanted, Statement,
                  CurrentLineNumber(Script));
}

VOID Level1PrintWithLine(IN EFI_STRING_ID Message, IN CONST CHAR16 *Text OPTIONAL,
                         IN SHELL_SCRIPT_FILE *Script OPTIONAL) {
  ShellPrintHiiAt(-1, -1, nullptr, Message, gShellLevel1HiiHandle, Text, CurrentLineNumber(Script));
}

EFI_STATUS EFIAPI ShellLevel1CommandsLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *) {
  const SHELL_COMMAND_LIBRARY Library = {
      &gShellLevel1HiiGuid, Level1StringPackages(), Level1ManFileName, u"", kCommands, nullptr};
  // The status is passed on unchanged, so a failed registration is also a failed constructor.
  return ShellCommandLibraryStart(ImageHandle, &Library, &gShellLevel1HiiHandle);
}

EFI_STATUS EFIAPI ShellLevel1CommandsLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  ShellCommandLibraryStop(&gShellLevel1HiiHandle);
  return EFI_SUCCESS;
}
