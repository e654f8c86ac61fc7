/*
 * Registers the driver-model commands with the shell when the library is loaded and removes them
 * when it is unloaded. The constructor passes the command table and string package to
 * ShellCommandLibraryStart, and the destructor undoes this through the same HII handle.
 */
#include <Library/ShellDriver1CommandsLib.h>

#include "Driver1Commands.h"

// Shared by all the commands for their messages. It is null until the constructor has run.
constinit EFI_HII_HANDLE gShellDriver1HiiHandle = nullptr;

namespace {

CONST CHAR16 *EFIAPI Driver1ManFileName() {
  return u"Driver1Commands";
}

// Ties each command word to its handler and help string; the row with a null name ends the table.
constexpr SHELL_LIBRARY_COMMAND kCommands[] = {
    {u"connect", ShellCommandRunConnect, 0, TRUE, STR_GET_HELP_CONNECT},
    {u"devices", ShellCommandRunDevices, 0, TRUE, STR_GET_HELP_DEVICES},
    {u"openinfo", ShellCommandRunOpenInfo, 0, TRUE, STR_GET_HELP_OPENINFO},
    {u"disconnect", ShellCommandRunDisconnect, 0, TRUE, STR_GET_HELP_DISCONNECT},
    {u"reconnect", ShellCommandRunReconnect, 0, TRUE, STR_GET_HELP_RECONNECT},
    {u"unload", ShellCommandRunUnload, 0, TRUE, STR_GET_HELP_UNLOAD},
    {u"drvdiag", ShellCommandRunDrvDiag, 0, TRUE, STR_GET_HELP_DRVDIAG},
    {u"dh", ShellCommandRunDh, 0, TRUE, STR_GET_HELP_DH},
    {u"drivers", ShellCommandRunDrivers, 0, TRUE, STR_GET_HELP_DRIVERS},
    {u"devtree", ShellCommandRunDevTree, 0, TRUE, STR_GET_HELP_DEVTREE},
    {u"drvcfg", DrvcfgCommandMain, 0, TRUE, STR_GET_HELP_DRVCFG},
    {nullptr, nullptr, 0, FALSE, 0},
};

}  // namespace

EFI_STATUS EFIAPI ShellDriver1CommandsLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *) {
  const SHELL_COMMAND_LIBRARY Library = {
      &gShellDriver1HiiGuid, Driver1StringPackages(), Driver1ManFileName, u"Driver1", kCommands, nullptr};
  return ShellCommandLibraryStart(ImageHandle, &Library, &gShellDriver1HiiHandle);
}

EFI_STATUS EFIAPI ShellDriver1CommandsLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  ShellCommandLibraryStop(&gShellDriver1HiiHandle);
  return EFI_SUCCESS;
}
