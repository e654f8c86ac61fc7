/*
 * Reads the single value of stall as a number of microseconds and waits that long through the
 * firmware's Stall() boot service. A bad number ends the command before any wait.
 */
#include <Library/UefiBootServicesTableLib.h>

#include "Level1Commands.h"

namespace {

// The entry with a null name ends the list.
constexpr SHELL_FLAG_ITEM kNoFlags[] = {{nullptr, ShellFlagPlain}};

// The full count is waited for at once; the execution break is not polled meanwhile.
SHELL_STATUS Wait(CONST CHAR16 *Text) {
  UINT64 Microseconds = 0;
  if (!Level1NumberValue(u"stall", Text, &Microseconds)) {
    return SHELL_INVALID_PARAMETER;
  }
  if (EFI_ERROR(gBS->Stall(UINTN(Microseconds)))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_STALL_FAILED, gShellLevel1HiiHandle, u"stall");
    return SHELL_DEVICE_ERROR;
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunStall(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level1WithArguments(u"stall", kNoFlags, [](SHELL_ARG_PACKAGE *Package) {
    SHELL_STATUS Status = SHELL_SUCCESS;
    CONST CHAR16 *Text = Level1SingleValue(u"stall", Package, &Status);
    // Without a usable value the command ends with the status that Level1SingleValue set.
    return Text == nullptr ? Status : Wait(Text);
  });
}
