/*
 * Unloads the image behind a typed handle. The command checks its arguments, shows the
 * loaded-image details on request, asks for consent unless told not to, and then has the firmware
 * unload the image. One status runs through the prompt and the unload and becomes the shell
 * status.
 */
#include <Internal/ShellPool.h>
#include <Library/HandleParsingLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/LoadedImage.h>

#include "Driver1Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kUnloadFlags[] = {
    {u"-n", ShellFlagPlain}, {u"-v", ShellFlagPlain}, {u"-verbose", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

// The answer to the question; a failed prompt is a firmware status the shell status follows.
EFI_STATUS AskToUnload(UINT64 Number, BOOLEAN *Yes) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_UNLOAD_CONF, gShellDriver1HiiHandle, Number);
  SHELL_PROMPT_ANSWER *Answer = nullptr;
  const EFI_STATUS Status = ShellPromptForAnswer(ShellPromptYesNo, nullptr, reinterpret_cast<VOID **>(&Answer));
  // The answer is allocated by the prompt; the guard frees it after *Yes has been worked out.
  ShellPoolGuard Guard{Answer};
  *Yes = !EFI_ERROR(Status) && Answer != nullptr && *Answer == ShellAnswerYes;
  return Status;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunUnload(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Driver1WithArguments(u"unload", kUnloadFlags, [](SHELL_ARG_PACKAGE *Package) {
    const UINTN Count = ShellArgsCountPositional(Package);
    if (Count > 2) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellDriver1HiiHandle, u"unload");
      return SHELL_INVALID_PARAMETER;
    }
    if (Count < 2) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gShellDriver1HiiHandle, u"unload");
      return SHELL_INVALID_PARAMETER;
    }
    DRIVER1_TYPED_HANDLE Image;
    if (!Driver1ReadHandle(u"unload", ShellArgsGetPositional(Package, 1), &Image)) {
      return SHELL_INVALID_PARAMETER;
    }
    if (ShellArgsHasFlag(Package, u"-v") || ShellArgsHasFlag(Package, u"-verbose")) {
      CHAR16 *Details = HandleParsingDumpProtocol(Image.Handle, &gEfiLoadedImageProtocolGuid, TRUE);
      ShellPoolGuard Guard{Details};
      ShellPrintAt(-1, -1, u"%s", Details != nullptr ? Details : u"<null string>");
    }
    // TRUE at the start lets -n go straight to the unload. Otherwise the answer decides: "no"
    // leaves the prompt's success as the result, while a failed prompt clears Unload and its error
    // becomes the command's status.
    BOOLEAN Unload = TRUE;
    EFI_STATUS Status = EFI_SUCCESS;
    if (!ShellArgsHasFlag(Package, u"-n")) {
      Status = AskToUnload(Image.Number, &Unload);
    }
    if (Unload) {
      Status = gBS->UnloadImage(Image.Handle);
      ShellPrintHiiAt(-1, -1, nullptr, STR_HANDLE_RESULT, gShellDriver1HiiHandle, u"Unload", Image.Number, Status);
    }
    return Driver1ShellStatus(Status);
  });
}
