/*
 * Prints the next value of the firmware's monotonic counter, turning away extra arguments first so
 * that a mistyped call does not use up a count.
 */
#include <Library/UefiBootServicesTableLib.h>

#include "Level3Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kNoFlags[] = {{nullptr, ShellFlagPlain}};

}  // namespace

// Each run takes one count; a failure is reported by status alone.
SHELL_STATUS EFIAPI ShellCommandRunGetMtc(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level3WithArguments(u"getmtc", kNoFlags, FALSE, [](SHELL_ARG_PACKAGE *Package) {
    if (ShellArgsCountPositional(Package) > 1) {
      return Level3TooMany(u"getmtc");
    }
    UINT64 Count = 0;
    const EFI_STATUS Status = gBS->GetNextMonotonicCount(&Count);
    // A security violation keeps its own shell status; other errors become SHELL_DEVICE_ERROR.
    if (Status == EFI_SECURITY_VIOLATION) {
      return SHELL_SECURITY_VIOLATION;
    }
    if (EFI_ERROR(Status)) {
      return SHELL_DEVICE_ERROR;
    }
    ShellPrintHiiAt(-1, -1, nullptr, STR_GETMTC_OUTPUT, gShellLevel3HiiHandle, Count);
    return SHELL_SUCCESS;
  });
}
