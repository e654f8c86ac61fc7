/*
 * Ties the console output's text modes to the setup text mode by size. The page is filled by
 * finding the mode whose columns and rows equal the setup size and offering the accepted modes as
 * choices; a commit turns the chosen mode number back into columns and rows. QueryMode is the
 * shared test of whether the console accepts a mode.
 */
#include "ConsoleModePage.h"

#include <Library/BootManagerUiLib.h>
#include <Library/DebugLib.h>
#include <Library/HiiLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

bool QueryMode(UINTN Mode, UINTN *Columns, UINTN *Rows) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = gST->ConOut;
  return Out != nullptr && !EFI_ERROR(Out->QueryMode(Out, Mode, Columns, Rows));
}

// MaxMode is signed: a missing console or a count of zero or less gives 0, so the loops over the
// modes do nothing.
UINTN ModeCount() {
  return gST->ConOut != nullptr && gST->ConOut->Mode->MaxMode > 0 ? UINTN(gST->ConOut->Mode->MaxMode) : 0;
}

}  // namespace

UINT16 FindConsoleOutMode(UINT16 Unchanged) {
  UINTN SetupColumns = 0;
  UINTN SetupRows = 0;
  GetSetupTextMode(&SetupColumns, &SetupRows);
  for (UINTN Mode = 0; Mode < ModeCount(); ++Mode) {
    UINTN Columns = 0;
    UINTN Rows = 0;
    if (QueryMode(Mode, &Columns, &Rows) && Columns == SetupColumns && Rows == SetupRows) {
      return UINT16(Mode);
    }
  }
  return Unchanged;
}

VOID AppendConsoleModes(EFI_HII_HANDLE HiiHandle, VOID *OpCodes, BMM_FAKE_NV_DATA *Data) {
  Data->ConsoleOutMode = FindConsoleOutMode(Data->ConsoleOutMode);
  VOID *Options = HiiOpCodeHandleAllocate();
  ASSERT_TEXT(Options != nullptr, "OptionsOpCodeHandle != ((void *) 0)");
  if (Options == nullptr) {
    return;
  }
  bool Accepted = false;
  for (UINTN Mode = 0; Mode < ModeCount(); ++Mode) {
    UINTN Columns = 0;
    UINTN Rows = 0;
    if (!QueryMode(Mode, &Columns, &Rows)) {
      continue;
    }
    CHAR16 Text[48];
    UnicodeFormat(Text, sizeof(Text), u"%d x %d", Columns, Rows);
    // The option's value is the mode number, not its place in the list: with mode 1 refused, the
    // values are 0 and 2.
    HiiAppendOneOfOptionOpCode(Options, HiiStoreString(HiiHandle, 0, Text),
                               Mode == Data->ConsoleOutMode ? EFI_IFR_OPTION_DEFAULT : 0, EFI_IFR_TYPE_NUM_SIZE_16,
                               Mode);
    Accepted = true;
  }
  if (Accepted) {
    HiiAppendOneOfOpCode(OpCodes, QUESTION_CON_MODE, VARSTORE_ID_BOOT_MAINT,
                         UINT16(__builtin_offsetof(BMM_FAKE_NV_DATA, ConsoleOutMode)), STR_SET_CON_MODE,
                         STR_SET_CON_MODE, EFI_IFR_FLAG_RESET_REQUIRED, EFI_IFR_NUMERIC_SIZE_2, Options);
  }
  HiiOpCodeHandleFree(Options);
}

EFI_STATUS CommitConsoleOutMode(const BMM_FAKE_NV_DATA *Data) {
  UINTN Columns = 0;
  UINTN Rows = 0;
  // The number comes from the record, so the console is asked again before its size is stored.
  if (!QueryMode(Data->ConsoleOutMode, &Columns, &Rows)) {
    return EFI_UNSUPPORTED;
  }
  return SetSetupTextMode(Columns, Rows);
}
