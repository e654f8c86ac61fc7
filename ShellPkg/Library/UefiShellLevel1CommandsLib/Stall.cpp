#include <Library/UefiBootServicesTableLib.h>

#include "Level1Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kNoFlags[] = {{nullptr, ShellFlagPlain}};
}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunStall(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  SHELL_STATUS Status = SHELL_SUCCESS;
  SHELL_ARG_PACKAGE *Package = Level1ParseArguments(u"stall", kNoFlags, &Status);
  if (Package == nullptr) {
    return Status;
  }
  CONST CHAR16 *Text = Level1SingleValue(u"stall", Package, &Status);
  UINT64 Microseconds = 0;
  if (Text != nullptr && EFI_ERROR(ShellTextToUint64(Text, &Microseconds, FALSE, FALSE))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INV, gShellLevel1HiiHandle, u"stall", Text);
    Status = SHELL_INVALID_PARAMETER;
  } else if (Text != nullptr && EFI_ERROR(gBS->Stall(UINTN(Microseconds)))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_STALL_FAILED, gShellLevel1HiiHandle, u"stall");
    Status = SHELL_DEVICE_ERROR;
  }
  ShellArgsFree(Package);
  return Status;
}
