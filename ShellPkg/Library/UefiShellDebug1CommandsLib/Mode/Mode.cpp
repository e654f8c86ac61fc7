/*
 * Lists the console's text modes or switches to the first one of a requested size. ModeCommand
 * checks the argument count and passes gST->ConOut to ListModes or SetSize. Both walk the mode
 * numbers from 0 to MaxMode - 1 and ask QueryMode for the size of each, so a mode is chosen by its
 * dimensions and not by its number.
 */
#include "Mode.h"

#include <Library/UefiBootServicesTableLib.h>

namespace {

// The row with a null name ends the list, so the command accepts no flags of its own.
constexpr SHELL_FLAG_ITEM kNoFlags[] = {{nullptr, ShellFlagPlain}};

SHELL_STATUS ListModes(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_MODE_LIST_HEAD, gDebug1PackageHandle);
  for (INT32 Mode = 0; Mode < ConOut->Mode->MaxMode; Mode++) {
    UINTN Columns = 0;
    UINTN Rows = 0;
    // A mode number below MaxMode may still be unsupported, and such a number is left out of the
    // list.
    if (!EFI_ERROR(ConOut->QueryMode(ConOut, static_cast<UINTN>(Mode), &Columns, &Rows))) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_MODE_LIST_ITEM, gDebug1PackageHandle, Columns, Rows,
                      Mode == ConOut->Mode->Mode ? u'*' : u' ');
    }
  }
  return SHELL_SUCCESS;
}

BOOLEAN ReadSize(CONST CHAR16 *Text, UINTN *Value) {
  if (!ShellIsValidNumber(Text, FALSE) && !ShellIsValidNumber(Text, TRUE)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INVALID, gDebug1PackageHandle, u"mode", Text);
    return FALSE;
  }
  *Value = ShellTextToUintn(Text);
  return TRUE;
}

SHELL_STATUS SetSize(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut, CONST CHAR16 *ColumnsText, CONST CHAR16 *RowsText) {
  UINTN Wanted[2] = {};
  // Both texts are read before either result is tested, so two bad arguments give two messages.
  const BOOLEAN ColumnsValid = ReadSize(ColumnsText, &Wanted[0]);
  const BOOLEAN RowsValid = ReadSize(RowsText, &Wanted[1]);
  if (ColumnsValid && RowsValid) {
    for (INT32 Mode = 0; Mode < ConOut->Mode->MaxMode; Mode++) {
      UINTN Columns = 0;
      UINTN Rows = 0;
      if (EFI_ERROR(ConOut->QueryMode(ConOut, static_cast<UINTN>(Mode), &Columns, &Rows)) || Columns != Wanted[0] ||
          Rows != Wanted[1]) {
        continue;
      }
      if (!EFI_ERROR(ConOut->SetMode(ConOut, static_cast<UINTN>(Mode)))) {
        return SHELL_SUCCESS;
      }
      ShellPrintHiiAt(-1, -1, nullptr, STR_MODE_SET_FAIL, gDebug1PackageHandle, u"mode");
      // A size match that cannot be set ends the search; later modes of the same size are not
      // tried.
      break;
    }
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_MODE_NO_MATCH, gDebug1PackageHandle, u"mode");
  return SHELL_INVALID_PARAMETER;
}

}  // namespace

SHELL_STATUS EFIAPI ModeCommand(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(u"mode", kNoFlags, TRUE, [](SHELL_ARG_PACKAGE *Package) {
    // The count includes the command name: "mode" gives 1 and "mode 80 50" gives 3, with the sizes
    // at positions 1 and 2.
    const UINTN Count = ShellArgsCountPositional(Package);
    if (Count > 3 || Count == 2) {
      ShellPrintHiiAt(-1, -1, nullptr, Count > 3 ? STR_GEN_TOO_MANY : STR_GEN_TOO_FEW, gDebug1PackageHandle, u"mode");
      return SHELL_INVALID_PARAMETER;
    }
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
    return Count == 1 ? ListModes(ConOut)
                      : SetSize(ConOut, ShellArgsGetPositional(Package, 1), ShellArgsGetPositional(Package, 2));
  });
}
