#include "Level3Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kEchoFlags[] = {
    {u"-on", ShellFlagPlain}, {u"-off", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

// The words joined by single blanks; printed word by word, so no message is too long to print.
VOID PrintWords(SHELL_ARG_PACKAGE *Package) {
  for (UINTN Position = 1; CONST CHAR16 *Word = ShellArgsGetPositional(Package, Position); Position++) {
    ShellPrintAt(-1, -1, Position == 1 ? u"%s" : u" %s", Word);
  }
  ShellPrintAt(-1, -1, u"\r\n");
}

}  // namespace

// Numbers count as words, so "echo -5" prints -5.
SHELL_STATUS EFIAPI ShellCommandRunEcho(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level3WithArguments(u"echo", kEchoFlags, TRUE, [](SHELL_ARG_PACKAGE *Package) {
    if (ShellArgsHasFlag(Package, u"-on")) {
      mScriptEcho = TRUE;
    } else if (ShellArgsHasFlag(Package, u"-off")) {
      mScriptEcho = FALSE;
    } else if (ShellArgsGetPositional(Package, 1) == nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, mScriptEcho ? STR_ECHO_ON : STR_ECHO_OFF, gShellLevel3HiiHandle);
    } else {
      PrintWords(Package);
    }
    return SHELL_SUCCESS;
  });
}
