#include <Internal/ShellPool.h>

#include "Level1Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kNoFlags[] = {{nullptr, ShellFlagPlain}};

// Labels after the goto come first, then from the top of the script; a label inside a deeper loop is not
// found.
SHELL_STATUS JumpTo(CONST CHAR16 *Label) {
  CHAR16 *Search = nullptr;
  UINTN Size = 0;
  if (ShellStrAppendGrow(&Search, &Size, u":", 0) == nullptr ||
      ShellStrAppendGrow(&Search, &Size, Label, 0) == nullptr) {
    ShellFreeIfSet(Search);
    return SHELL_OUT_OF_RESOURCES;
  }
  SHELL_SCRIPT_FILE *Script = ShellCommandCurrentScript();
  SHELL_STATUS Status = SHELL_SUCCESS;
  if (!ScriptFindTagLine(GetNextNode, u"endfor", u"for", Search, Script, FALSE, FALSE, TRUE)) {
    Level1PrintNoMatch(Search, u"Goto", Script);
    Status = SHELL_NOT_FOUND;
  }
  PoolFree(Search);
  return Status;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunGoto(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  if (!Level1InScript(u"Goto", TRUE)) {
    return SHELL_UNSUPPORTED;
  }
  return Level1WithArguments(u"goto", kNoFlags, [](SHELL_ARG_PACKAGE *Package) {
    SHELL_STATUS Status = SHELL_SUCCESS;
    CONST CHAR16 *Label = Level1SingleValue(u"goto", Package, &Status);
    return Label == nullptr ? Status : JumpTo(Label);
  });
}
