/*
 * Clears the screen, setting new colours first when they are given, or reports the current
 * attribute with -sfo. SetColours checks both texts before it changes anything on the console, so
 * a bad argument leaves colours and screen alone.
 */
#include <Library/UefiBootServicesTableLib.h>

#include "Level3Commands.h"

namespace {

constexpr CONST CHAR16 *kCls = u"cls";

constexpr SHELL_FLAG_ITEM kClsFlags[] = {{u"-sfo", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

// A colour number: at most MaxDigits characters, the first a decimal digit, the value at most Limit.
BOOLEAN ReadColour(IN CONST CHAR16 *Text, IN UINTN MaxDigits, IN UINTN Limit, OUT UINTN *Colour) {
  *Colour = ShellTextToUintn(Text);
  // The number is written even when the answer is FALSE, so callers may use it only after TRUE.
  return StrLen(Text) <= MaxDigits && *Text >= u'0' && *Text <= u'9' && *Colour <= Limit;
}

SHELL_STATUS ShowAttribute() {
  const UINT32 Attribute = UINT32(gST->ConOut->Mode->Attribute);
  ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_SFO_HEADER, gShellLevel3HiiHandle, kCls);
  // An attribute of 0x1F is passed as 31, then foreground 15 and background 1.
  ShellPrintHiiAt(-1, -1, nullptr, STR_CLS_OUTPUT_SFO, gShellLevel3HiiHandle, Attribute, Attribute & 0x0F,
                  (Attribute >> 4) & 0x07);
  return SHELL_SUCCESS;
}

SHELL_STATUS SetColours(IN CONST CHAR16 *BackgroundText, IN CONST CHAR16 *ForegroundText OPTIONAL) {
  UINTN Background = 0;
  if (!ReadColour(BackgroundText, 1, 7, &Background)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INV, gShellLevel3HiiHandle, kCls, BackgroundText);
    return SHELL_INVALID_PARAMETER;
  }
  // Without a second colour the present foreground stays.
  UINTN Foreground = UINTN(gST->ConOut->Mode->Attribute) & 0x0F;
  if (ForegroundText != nullptr && !ReadColour(ForegroundText, 2, 15, &Foreground)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INV, gShellLevel3HiiHandle, kCls, ForegroundText);
    return SHELL_INVALID_PARAMETER;
  }
  // Both colours are in range, so the console has no reason to refuse; a refusal leaves the screen as it was.
  if (EFI_ERROR(gST->ConOut->SetAttribute(gST->ConOut, Background * 16 + Foreground))) {
    return SHELL_DEVICE_ERROR;
  }
  // Clearing comes after the attribute is set because ClearScreen fills the screen with the
  // current background. Background 1 with foreground 14 makes the attribute 30.
  gST->ConOut->ClearScreen(gST->ConOut);
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunCls(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level3WithArguments(kCls, kClsFlags, FALSE, [](SHELL_ARG_PACKAGE *Package) {
    const UINTN Count = ShellArgsCountPositional(Package) - 1;
    if (ShellArgsHasFlag(Package, u"-sfo")) {
      return Count > 0 ? Level3TooMany(kCls) : ShowAttribute();
    }
    if (Count == 0) {
      gST->ConOut->ClearScreen(gST->ConOut);
      return SHELL_SUCCESS;
    }
    return Count > 2 ? Level3TooMany(kCls)
                     : SetColours(ShellArgsGetPositional(Package, 1), ShellArgsGetPositional(Package, 2));
  });
}
