#include "Driver1Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kReconnectFlags[] = {{u"-r", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

}  // namespace

// A disconnect and then a connect of the same words: both handlers parse the running command line again.
SHELL_STATUS EFIAPI ShellCommandRunReconnect(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  mReconnectRunning = TRUE;
  const SHELL_STATUS Status =
      Driver1WithArguments(u"reconnect", kReconnectFlags, [ImageHandle, SystemTable](SHELL_ARG_PACKAGE *Package) {
        SHELL_STATUS Result = ShellCommandRunDisconnect(ImageHandle, SystemTable);
        if (Result != SHELL_SUCCESS) {
          return Result;
        }
        if (ShellArgsHasFlag(Package, u"-r")) {
          ConnectConsoleVariables();
        }
        return ShellCommandRunConnect(ImageHandle, SystemTable);
      });
  mReconnectRunning = FALSE;
  return Status;
}
