/*
 * Registers the file, environment and clock commands with the shell and takes them back again. The
 * constructor bundles the command and alias tables with the string package for
 * ShellCommandLibraryStart, which also gets the address of the handle that the library's messages
 * are printed with. The destructor passes that same handle to ShellCommandLibraryStop.
 */
#include <Library/ShellLevel2CommandsLib.h>

#include "Level2Commands.h"

// Null until the constructor runs; Level2Print passes it on, so messages need it set first.
constinit EFI_HII_HANDLE gShellLevel2HiiHandle = nullptr;

namespace {

CONST CHAR16 *EFIAPI Level2ManFileName() {
  return u"ShellCommands";
}

// The row with a null name ends the table, which is handed over without a count; a new command
// goes above it.
constexpr SHELL_LIBRARY_COMMAND kCommands[] = {
    {u"attrib", ShellCommandRunAttrib, 2, TRUE, STR_GET_HELP_ATTRIB},
    {u"cd", ShellCommandRunCd, 2, TRUE, STR_GET_HELP_CD},
    {u"cp", ShellCommandRunCp, 2, TRUE, STR_GET_HELP_CP},
    {u"load", ShellCommandRunLoad, 2, TRUE, STR_GET_HELP_LOAD},
    {u"map", ShellCommandRunMap, 2, TRUE, STR_GET_HELP_MAP},
    {u"mkdir", ShellCommandRunMkdir, 2, TRUE, STR_GET_HELP_MKDIR},
    {u"mv", ShellCommandRunMv, 2, TRUE, STR_GET_HELP_MV},
    {u"parse", ShellCommandRunParse, 2, TRUE, STR_GET_HELP_PARSE},
    {u"reset", ShellCommandRunReset, 2, TRUE, STR_GET_HELP_RESET},
    {u"set", ShellCommandRunSet, 2, FALSE, STR_GET_HELP_SET},
    {u"ls", ShellCommandRunLs, 2, TRUE, STR_GET_HELP_LS},
    {u"rm", ShellCommandRunRm, 2, TRUE, STR_GET_HELP_RM},
    {u"vol", ShellCommandRunVol, 2, TRUE, STR_GET_HELP_VOL},
    {u"date", ShellCommandRunDate, 3, TRUE, STR_GET_HELP_DATE},
    {u"time", ShellCommandRunTime, 3, TRUE, STR_GET_HELP_TIME},
    {u"timezone", ShellCommandRunTimeZone, 3, TRUE, STR_GET_HELP_TIMEZONE},
    {nullptr, nullptr, 0, FALSE, 0},
};

// Built-in aliases.
constexpr SHELL_LIBRARY_ALIAS kAliases[] = {
    {u"del", u"rm"},     {u"dir", u"ls"}, {u"copy", u"cp"}, {u"md", u"mkdir"},  {u"cd..", u"cd .."},
    {u"cd\\", u"cd \\"}, {u"ren", u"mv"}, {u"move", u"mv"}, {u"mount", u"map"}, {nullptr, nullptr},
};

}  // namespace

EFI_STATUS EFIAPI ShellLevel2CommandsLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *) {
  // Library itself lasts only for this call, while the tables it points to have static storage.
  const SHELL_COMMAND_LIBRARY Library = {
      &gShellLevel2HiiGuid, Level2StringPackages(), Level2ManFileName, u"", kCommands, kAliases};
  return ShellCommandLibraryStart(ImageHandle, &Library, &gShellLevel2HiiHandle);
}

EFI_STATUS EFIAPI ShellLevel2CommandsLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  ShellCommandLibraryStop(&gShellLevel2HiiHandle);
  return EFI_SUCCESS;
}
