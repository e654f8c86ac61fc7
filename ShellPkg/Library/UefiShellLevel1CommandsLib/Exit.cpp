#include <Library/ShellCommandLib.h>

#include "Level1Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kExitFlags[] = {{u"/b", ShellFlagPlain}, {nullptr, ShellFlagPlain}};
}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunExit(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  SHELL_STATUS Status = SHELL_SUCCESS;
  SHELL_ARG_PACKAGE *Package = Level1ParseArguments(u"exit", kExitFlags, &Status);
  if (Package == nullptr) {
    return Status;
  }
  UINT64 Code = 0;
  CONST CHAR16 *Text = ShellArgsGetPositional(Package, 1);
  if (Text != nullptr && EFI_ERROR(ShellTextToUint64(Text, &Code, FALSE, FALSE))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INV, gShellLevel1HiiHandle, u"exit", Text);
    ShellArgsFree(Package);
    return SHELL_INVALID_PARAMETER;
  }
  const BOOLEAN ScriptOnly = gShellProtocolInstance->BatchIsActive() && ShellArgsHasFlag(Package, u"/b");
  ShellArgsFree(Package);
  ShellCommandToggleExit(ScriptOnly, Code);
  return 0;
}
