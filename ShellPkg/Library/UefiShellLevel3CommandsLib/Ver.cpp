/*
 * Prints the version of the shell and, unless told to be terse, its supplier and the UEFI revision
 * with the firmware's vendor and revision. The command checks its arguments, then chooses between
 * ShowFull and the bare number that -s asks for. The numbers are read from the shell protocol and
 * the system table at the time of the call.
 */
#include <Library/UefiBootServicesTableLib.h>

#include "Level3Commands.h"

namespace {

constexpr CONST CHAR16 *kVer = u"ver";
// Who supplies this shell, fixed when it is built.
constexpr CONST CHAR16 *kShellSupplier = u"Quellix";

constexpr SHELL_FLAG_ITEM kVerFlags[] = {{u"-s", ShellFlagPlain},
                                         {u"-terse", ShellFlagPlain},
                                         {u"-t", ShellFlagPlain},
                                         {u"-_pa", ShellFlagPlain},
                                         {nullptr, ShellFlagPlain}};

// The version lines start at column 0 of the cursor's row, whatever was left on it.
INT32 CursorRow() {
  return gST->ConOut->Mode->CursorRow;
}

VOID ShowFull(IN BOOLEAN Terse) {
  ShellPrintHiiAt(0, CursorRow(), nullptr, STR_VER_OUTPUT_MAIN_SHELL, gShellLevel3HiiHandle, u"Interactive",
                  gShellProtocolInstance->MajorVersion, gShellProtocolInstance->MinorVersion);
  if (!Terse) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_VER_OUTPUT_SUPPLIER, gShellLevel3HiiHandle, kShellSupplier);
    // The upper 16 bits are the major and the lower 16 the minor revision: 0x00020046 gives 2 and
    // 70, printed as "UEFI v2.70".
    ShellPrintHiiAt(-1, -1, nullptr, STR_VER_OUTPUT_MAIN_UEFI, gShellLevel3HiiHandle, gST->Hdr.Revision >> 16,
                    gST->Hdr.Revision & 0xFFFF, gST->FirmwareVendor, gST->FirmwareRevision);
  }
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunVer(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level3WithArguments(kVer, kVerFlags, FALSE, [](SHELL_ARG_PACKAGE *Package) {
    // Position 0 is the command's own name, so a count of 1 means no arguments.
    if (ShellArgsCountPositional(Package) > 1) {
      return Level3TooMany(kVer);
    }
    const BOOLEAN Terse = ShellArgsHasFlag(Package, u"-terse") || ShellArgsHasFlag(Package, u"-t");
    if (!ShellArgsHasFlag(Package, u"-s")) {
      ShowFull(Terse);
    } else if (Terse) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_CONFLICT, gShellLevel3HiiHandle, kVer, u"-t or -terse", u"-s");
      return SHELL_INVALID_PARAMETER;
    } else {
      ShellPrintHiiAt(0, CursorRow(), nullptr, STR_VER_OUTPUT_SIMPLE, gShellLevel3HiiHandle,
                      gShellProtocolInstance->MajorVersion, gShellProtocolInstance->MinorVersion);
    }
    if (ShellArgsHasFlag(Package, u"-_pa")) {
      // The width of a native integer in bits: 64 where UINTN has 8 bytes, 32 where it has 4.
      ShellPrintHiiAt(-1, -1, nullptr, STR_VER_EXTRA, gShellLevel3HiiHandle, UINT32(sizeof(UINTN) * 8));
    }
    return SHELL_SUCCESS;
  });
}
