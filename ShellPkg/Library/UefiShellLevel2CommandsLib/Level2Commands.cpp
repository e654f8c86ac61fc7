#include <Library/ShellLevel2CommandsLib.h>

#include "Level2Commands.h"

constinit EFI_HII_HANDLE gShellLevel2HiiHandle = nullptr;

namespace {

CONST CHAR16 *EFIAPI Level2ManFileName() { return u"ShellCommands"; }

// The other file and environment commands, and their default aliases, register here as their handlers land.
constexpr SHELL_LIBRARY_COMMAND kCommands[] = {
    {u"set", ShellCommandRunSet, 2, FALSE, STR_GET_HELP_SET},
    {nullptr, nullptr, 0, FALSE, 0},
};

}  // namespace

EFI_STATUS EFIAPI ShellLevel2CommandsLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *) {
  const SHELL_COMMAND_LIBRARY Library = {&gShellLevel2HiiGuid, Level2StringPackages(), Level2ManFileName, u"",
                                         kCommands};
  return ShellCommandLibraryStart(ImageHandle, &Library, &gShellLevel2HiiHandle);
}

EFI_STATUS EFIAPI ShellLevel2CommandsLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  ShellCommandLibraryStop(&gShellLevel2HiiHandle);
  return EFI_SUCCESS;
}
