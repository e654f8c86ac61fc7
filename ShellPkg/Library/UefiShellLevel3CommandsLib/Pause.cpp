#include <Internal/ShellPool.h>

#include "Level3Commands.h"

namespace {

constexpr CONST CHAR16 *kPause = u"pause";

constexpr SHELL_FLAG_ITEM kPauseFlags[] = {{u"-q", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

// A failed prompt (a break, say) ends the script as a quit does; an input with nothing to read (the NUL file
// that -noconsolein puts in place of the keyboard) asks for no quit, so a script run without a console goes on.
BOOLEAN AnsweredContinue(IN BOOLEAN Quiet) {
  SHELL_PROMPT_ANSWER *Answer = nullptr;
  const EFI_STATUS Status =
      Quiet ? ShellPromptForAnswer(ShellPromptQuitContinue, nullptr, reinterpret_cast<VOID **>(&Answer))
            : ShellPromptForAnswerHii(ShellPromptQuitContinue, STR_PAUSE_PROMPT, gShellLevel3HiiHandle,
                                      reinterpret_cast<VOID **>(&Answer));
  ShellPoolGuard Guard{Answer};
  return Status == EFI_NOT_READY || (!EFI_ERROR(Status) && Answer != nullptr && *Answer == ShellAnswerContinue);
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunPause(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  if (!gShellProtocolInstance->BatchIsActive()) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_SCRIPT, gShellLevel3HiiHandle, kPause);
    return SHELL_UNSUPPORTED;
  }
  return Level3WithArguments(kPause, kPauseFlags, FALSE, [](SHELL_ARG_PACKAGE *Package) {
    if (ShellArgsCountPositional(Package) > 1) {
      return Level3TooMany(kPause);
    }
    if (AnsweredContinue(ShellArgsHasFlag(Package, u"-q"))) {
      return SHELL_SUCCESS;
    }
    ShellCommandToggleExit(TRUE, 0);
    return SHELL_ABORTED;
  });
}
