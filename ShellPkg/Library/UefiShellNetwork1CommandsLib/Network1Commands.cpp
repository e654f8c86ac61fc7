/*
 * Hands the ping and ifconfig commands, with their strings and help ids, to the shell's command
 * library when constructed, and gives the same HII handle back in the destructor; ping prints its
 * messages through that handle.
 */
#include <Library/ShellNetwork1CommandsLib.h>

#include "Network1Commands.h"

constinit EFI_HII_HANDLE gShellNetwork1HiiHandle = nullptr;

namespace {

CONST CHAR16 *EFIAPI Network1ManFileName() {
  return u"ShellCommands";
}

// The entry with a null name ends the table, so new commands go before it.
constexpr SHELL_LIBRARY_COMMAND kCommands[] = {
    {u"ping", ShellCommandRunPing, 0, TRUE, STR_GET_HELP_PING},
    {u"ifconfig", ShellCommandRunIfconfig, 0, TRUE, STR_GET_HELP_IFCONFIG},
    {nullptr, nullptr, 0, FALSE, 0},
};

}  // namespace

EFI_STATUS EFIAPI ShellNetwork1CommandsLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *) {
  const SHELL_COMMAND_LIBRARY Library = {
      &gShellNetwork1HiiGuid, Network1StringPackages(), Network1ManFileName, u"network1", kCommands, nullptr};
  return ShellCommandLibraryStart(ImageHandle, &Library, &gShellNetwork1HiiHandle);
}

EFI_STATUS EFIAPI ShellNetwork1CommandsLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  ShellCommandLibraryStop(&gShellNetwork1HiiHandle);
  return EFI_SUCCESS;
}
