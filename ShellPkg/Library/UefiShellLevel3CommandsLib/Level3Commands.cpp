/*
 * Puts nine commands, the alias cat for type and the strings they print into the shell when the
 * library's constructor runs, and takes them out again in the destructor. Both calls pass the
 * address of gShellLevel3HiiHandle, the handle that the command bodies print their messages
 * through, so a command must not run outside that span.
 */
#include <Library/ShellLevel3CommandsLib.h>

#include "Level3Commands.h"

constinit EFI_HII_HANDLE gShellLevel3HiiHandle = nullptr;

namespace {

CONST CHAR16 *EFIAPI Level3ManFileName() {
  return u"ShellCommands";
}

// No count goes with this table, so the row of nulls marks its end; a new command belongs above
// it.
constexpr SHELL_LIBRARY_COMMAND kCommands[] = {
    {u"type", ShellCommandRunType, 3, TRUE, STR_GET_HELP_TYPE},
    {u"touch", ShellCommandRunTouch, 3, TRUE, STR_GET_HELP_TOUCH},
    {u"ver", ShellCommandRunVer, 3, TRUE, STR_GET_HELP_VER},
    {u"alias", ShellCommandRunAlias, 3, TRUE, STR_GET_HELP_ALIAS},
    {u"cls", ShellCommandRunCls, 3, TRUE, STR_GET_HELP_CLS},
    {u"echo", ShellCommandRunEcho, 3, FALSE, STR_GET_HELP_ECHO},
    {u"pause", ShellCommandRunPause, 3, TRUE, STR_GET_HELP_PAUSE},
    {u"getmtc", ShellCommandRunGetMtc, 3, TRUE, STR_GET_HELP_GETMTC},
    {u"help", ShellCommandRunHelp, 3, TRUE, STR_GET_HELP_HELP},
    {nullptr, nullptr, 0, FALSE, 0},
};

constexpr SHELL_LIBRARY_ALIAS kAliases[] = {{u"cat", u"type"}, {nullptr, nullptr}};

}  // namespace

EFI_STATUS EFIAPI ShellLevel3CommandsLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *) {
  const SHELL_COMMAND_LIBRARY Library = {
      &gShellLevel3HiiGuid, Level3StringPackages(), Level3ManFileName, u"", kCommands, kAliases};
  return ShellCommandLibraryStart(ImageHandle, &Library, &gShellLevel3HiiHandle);
}

EFI_STATUS EFIAPI ShellLevel3CommandsLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  ShellCommandLibraryStop(&gShellLevel3HiiHandle);
  return EFI_SUCCESS;
}
