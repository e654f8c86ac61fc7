#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

#include "Level1Commands.h"

// %0 goes and every later argument moves down one place; the arguments of shift itself are not looked at.
SHELL_STATUS EFIAPI ShellCommandRunShift(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  if (!Level1InScript(u"shift", FALSE)) {
    return SHELL_UNSUPPORTED;
  }
  SHELL_SCRIPT_FILE *Script = ShellCommandCurrentScript();
  ASSERT(Script != nullptr);
  if (Script->Argc <= 1) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gShellLevel1HiiHandle, u"shift");
    return SHELL_UNSUPPORTED;
  }
  ShellFreeIfSet(Script->Argv[0]);
  CopyMem(Script->Argv, Script->Argv + 1, (Script->Argc - 1) * sizeof(CHAR16 *));
  Script->Argv[--Script->Argc] = nullptr;
  return SHELL_SUCCESS;
}
