// EFI_HII_POPUP_PROTOCOL: a message with buttons, centred on the console.
#include <Library/BaseLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Display.h"
#include "Formvista.h"
#include "FormvistaStrings.h"

EFI_STATUS EFIAPI CreatePopup(IN EFI_HII_POPUP_PROTOCOL *, IN EFI_HII_POPUP_STYLE PopupStyle,
                              IN EFI_HII_POPUP_TYPE PopupType, IN EFI_HII_HANDLE HiiHandle, IN EFI_STRING_ID Message,
                              OUT EFI_HII_POPUP_SELECTION *UserSelection) {
  if (PopupType > EfiHiiPopupTypeYesNoCancel || PopupStyle > EfiHiiPopupStyleError || HiiHandle == nullptr ||
      Message == 0) {
    return EFI_INVALID_PARAMETER;
  }
  CHAR16 *Text = HiiLookupString(HiiHandle, Message, nullptr);
  if (Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  static constexpr EFI_STRING_ID kTitles[] = {STR_INFO_TITLE, STR_WARNING_TITLE, STR_ERROR_TITLE};
  struct Button {
    EFI_STRING_ID Text;
    EFI_HII_POPUP_SELECTION Selection;
  };
  static constexpr Button kButtons[4][3] = {
      {{STR_OK_BUTTON, EfiHiiPopupSelectionOk}},
      {{STR_OK_BUTTON, EfiHiiPopupSelectionOk}, {STR_CANCEL_BUTTON, EfiHiiPopupSelectionCancel}},
      {{STR_YES_BUTTON, EfiHiiPopupSelectionYes}, {STR_NO_BUTTON, EfiHiiPopupSelectionNo}},
      {{STR_YES_BUTTON, EfiHiiPopupSelectionYes}, {STR_NO_BUTTON, EfiHiiPopupSelectionNo},
       {STR_CANCEL_BUTTON, EfiHiiPopupSelectionCancel}}};
  const UINTN Count = PopupType == EfiHiiPopupTypeOk ? 1 : PopupType == EfiHiiPopupTypeYesNoCancel ? 3 : 2;
  const UINTN SavedAttribute = UINTN(gST->ConOut->Mode->Attribute);
  const BOOLEAN SavedVisible = gST->ConOut->Mode->CursorVisible;
  const INT32 SavedColumn = gST->ConOut->Mode->CursorColumn;
  const INT32 SavedRow = gST->ConOut->Mode->CursorRow;
  gST->ConOut->EnableCursor(gST->ConOut, FALSE);
  UINTN Selected = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  for (;;) {
    UINTN ButtonsWidth = 0;
    for (UINTN Index = 0; Index < Count; ++Index) {
      ButtonsWidth += TextWidth(EngineText(kButtons[PopupType][Index].Text)) + 1;
    }
    UINTN Width = TextWidth(Text) > ButtonsWidth ? TextWidth(Text) : ButtonsWidth;
    const UINTN Columns = ConsoleColumns();
    if (Width + 6 > Columns) {
      Width = Columns - 6;
    }
    const UINTN Left = (Columns - Width - 2) / 2;
    const UINTN Top = (ConsoleRows() - 7) / 2;
    DrawBox(Left, Left + Width + 2, Top, Top + 7, ATTR_DIALOG);
    const CHAR16 *Title = EngineText(kTitles[PopupStyle]);
    PrintAt(Left + 1 + (Width - TextWidth(Title)) / 2, Top + 1, ATTR_DIALOG, Title, TextWidth(Title));
    PrintAt(Left + 1, Top + 3, ATTR_DIALOG, Text, Width);
    UINTN Column = Left + 1 + (Width - ButtonsWidth + 1) / 2;
    for (UINTN Index = 0; Index < Count; ++Index) {
      const CHAR16 *Label = EngineText(kButtons[PopupType][Index].Text);
      PrintAt(Column, Top + 5, Index == Selected ? ATTR_POPUP_HIGHLIGHT : ATTR_DIALOG, Label, TextWidth(Label));
      Column += TextWidth(Label) + 1;
    }
    if (UserSelection == nullptr) {
      break;
    }
    EFI_INPUT_KEY Key{};
    WaitForKey(&Key, nullptr);
    if (Key.ScanCode == SCAN_LEFT) {
      Selected = (Selected + Count - 1) % Count;
    } else if (Key.ScanCode == SCAN_RIGHT) {
      Selected = (Selected + 1) % Count;
    } else if (Key.UnicodeChar == CHAR_ENTER) {
      *UserSelection = kButtons[PopupType][Selected].Selection;
      break;
    } else {
      // A button's letter chooses it.
      bool Chosen = false;
      for (UINTN Index = 0; Index < Count; ++Index) {
        const CHAR16 *Label = EngineText(kButtons[PopupType][Index].Text);
        const CHAR16 Letter = Label[Label[1] == u' ' ? 2 : 1] | 0x20;
        if (Key.UnicodeChar != 0 && (Key.UnicodeChar | 0x20) == Letter) {
          *UserSelection = kButtons[PopupType][Index].Selection;
          Chosen = true;
        }
      }
      if (Chosen) {
        break;
      }
    }
  }
  PoolFree(Text);
  gST->ConOut->SetAttribute(gST->ConOut, SavedAttribute);
  gST->ConOut->SetCursorPosition(gST->ConOut, UINTN(SavedColumn), UINTN(SavedRow));
  gST->ConOut->EnableCursor(gST->ConOut, SavedVisible);
  return Status;
}
