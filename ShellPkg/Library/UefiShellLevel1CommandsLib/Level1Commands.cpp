#include <Library/ShellLevel1CommandsLib.h>

#include "Level1Commands.h"

constinit EFI_HII_HANDLE gShellLevel1HiiHandle = nullptr;

namespace {

CONST CHAR16 *EFIAPI Level1ManFileName() { return u"ShellCommands"; }

// The other script-flow commands register here as their handlers land.
constexpr SHELL_LIBRARY_COMMAND kCommands[] = {
    {u"stall", ShellCommandRunStall, 1, FALSE, STR_GET_HELP_STALL},
    {u"exit", ShellCommandRunExit, 1, TRUE, STR_GET_HELP_EXIT},
    {nullptr, nullptr, 0, FALSE, 0},
};

}  // namespace

CONST CHAR16 *Level1SingleValue(IN CONST CHAR16 *Command, IN SHELL_ARG_PACKAGE *Package, OUT SHELL_STATUS *Status) {
  *Status = 0;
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

EFI_STATUS EFIAPI ShellLevel1CommandsLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *) {
  const SHELL_COMMAND_LIBRARY Library = {&gShellLevel1HiiGuid, Level1StringPackages(), Level1ManFileName, u"",
                                         kCommands, nullptr};
  return ShellCommandLibraryStart(ImageHandle, &Library, &gShellLevel1HiiHandle);
}

EFI_STATUS EFIAPI ShellLevel1CommandsLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  ShellCommandLibraryStop(&gShellLevel1HiiHandle);
  return EFI_SUCCESS;
}
