/*
 * Asks the shell to exit, or just the running script with /b, and hands over an optional exit
 * code.
 */
#include <Library/ShellCommandLib.h>

#include "Level1Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kExitFlags[] = {{u"/b", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunExit(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level1WithArguments(u"exit", kExitFlags, [](SHELL_ARG_PACKAGE *Package) {
    UINT64 Code = 0;
    CONST CHAR16 *Text = ShellArgsGetPositional(Package, 1);
    // Without an argument the code stays 0. A bad number returns before the exit is requested.
    if (Text != nullptr && !Level1NumberValue(u"exit", Text, &Code)) {
      return SHELL_INVALID_PARAMETER;
    }
    // Outside scripts /b is ignored.
    ShellCommandToggleExit(gShellProtocolInstance->BatchIsActive() && ShellArgsHasFlag(Package, u"/b"), Code);
    return SHELL_SUCCESS;
  });
}
