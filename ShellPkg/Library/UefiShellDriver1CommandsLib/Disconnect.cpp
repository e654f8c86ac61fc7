/*
 * Implements disconnect, which detaches drivers either from every handle (-r) or from one typed
 * device, optionally narrowed to a driver and a child. RunDisconnect settles the flag and count
 * rules before anything is detached. The two routes report differently: -r succeeds whatever the
 * single calls return, the other prints and returns the firmware's status.
 */
#include <Internal/ShellPool.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DriverBinding.h>

#include "Driver1Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kDisconnectFlags[] = {
    {u"-r", ShellFlagPlain}, {u"-nc", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

SHELL_STATUS DisconnectEverything(BOOLEAN Consoles) {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  if (!EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles))) {
    for (UINTN Index = 0; Index < Count; Index++) {
      gBS->DisconnectController(Handles[Index], nullptr, nullptr);
    }
    PoolFree(Handles);
  }
  // Disconnecting everything also takes the consoles away, so they are connected again unless -nc
  // was given.
  if (Consoles) {
    ConnectConsoleVariables();
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS RunDisconnect(SHELL_ARG_PACKAGE *Package) {
  // The command name is one of the positionals and is not counted.
  const UINTN Values = ShellArgsCountPositional(Package) - 1;
  const BOOLEAN Everything = ShellArgsHasFlag(Package, u"-r");
  if (Everything && Values > 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellDriver1HiiHandle, u"disconnect");
    return SHELL_INVALID_PARAMETER;
  }
  if (Everything) {
    return DisconnectEverything(!ShellArgsHasFlag(Package, u"-nc"));
  }
  // -nc has a meaning only with -r, which has already been handled above.
  if (ShellArgsHasFlag(Package, u"-nc") || Values == 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gShellDriver1HiiHandle, u"disconnect");
    return SHELL_INVALID_PARAMETER;
  }
  if (Values > 3) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellDriver1HiiHandle, u"disconnect");
    return SHELL_INVALID_PARAMETER;
  }
  // Device, driver, child; a number not typed is shown as 0.
  DRIVER1_TYPED_HANDLE Typed[3] = {};
  // For "disconnect 7 3" the first two entries are filled and the child stays zero.
  for (UINTN Index = 0; Index < Values; Index++) {
    if (!Driver1ReadHandle(u"disconnect", ShellArgsGetPositional(Package, Index + 1), &Typed[Index])) {
      return SHELL_INVALID_PARAMETER;
    }
  }
  if (Typed[1].Handle != nullptr && !Driver1HandleHas(Typed[1].Handle, &gEfiDriverBindingProtocolGuid)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_HANDLE_NOT, gShellDriver1HiiHandle, u"disconnect", Typed[1].Number,
                    u"driver handle");
    return SHELL_INVALID_PARAMETER;
  }
  // A null driver stands for all drivers managing the device, a null child for all its children.
  const EFI_STATUS Status = gBS->DisconnectController(Typed[0].Handle, Typed[1].Handle, Typed[2].Handle);
  ShellPrintHiiAt(-1, -1, nullptr, STR_DISCONNECT_RESULT, gShellDriver1HiiHandle, u"Disconnect", Typed[0].Number,
                  Typed[1].Number, Typed[2].Number, Status);
  return Driver1ShellStatus(Status);
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunDisconnect(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Driver1WithArguments(u"disconnect", kDisconnectFlags, RunDisconnect);
}
