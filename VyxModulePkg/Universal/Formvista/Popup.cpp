// EFI_HII_POPUP_PROTOCOL: a titled message box with a row of buttons, centred on the console.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Display.h"
#include "Formvista.h"
#include "FormvistaStrings.h"

namespace {

struct Button {
  EFI_STRING_ID Text;
  EFI_HII_POPUP_SELECTION Selection;
  EFI_STRING_ID Shortcut;  // its letter: the first of "Y (y)" and the like
};

// Only the first Count entries are filled. ButtonsOf gives a Count of 1 to 3, which the modulo
// steps and the Count - 1 index in CreatePopup rely on.
struct ButtonRow {
  Button Buttons[3];
  UINTN Count;
};

ButtonRow ButtonsOf(EFI_HII_POPUP_TYPE Type) {
  constexpr Button Ok = {STR_OK_BUTTON, EfiHiiPopupSelectionOk, STR_O_KEY};
  constexpr Button Cancel = {STR_CANCEL_BUTTON, EfiHiiPopupSelectionCancel, STR_C_KEY2};
  constexpr Button Yes = {STR_YES_BUTTON, EfiHiiPopupSelectionYes, STR_Y_KEY};
  constexpr Button No = {STR_NO_BUTTON, EfiHiiPopupSelectionNo, STR_N_KEY};
  switch (Type) {
    case EfiHiiPopupTypeOk:
      return {{Ok}, 1};
    case EfiHiiPopupTypeOkCancel:
      return {{Ok, Cancel}, 2};
    case EfiHiiPopupTypeYesNo:
      return {{Yes, No}, 2};
    // Stands for yes, no and cancel, as CreatePopup has already refused larger values.
    default:
      return {{Yes, No, Cancel}, 3};
  }
}

// The message's lines: breaks at CR, LF or either pair of them.
struct Lines {
  // Points into the text that was split, with no terminator at the line's end, so that text must
  // outlive this table.
  const CHAR16 *Start[64];
  UINTN Length[64];
  UINTN Count;  // all of them, also those past the table
};

// Empty text gives one empty line. "a\r\nb\n\nc" gives "a", "b", "" and "c", a Count of 4.
Lines SplitLines(const CHAR16 *Text) {
  Lines Result{};
  const CHAR16 *Line = Text;
  for (const CHAR16 *At = Text;; ++At) {
    if (*At == 0 || *At == u'\r' || *At == u'\n') {
      // Lines beyond the table are still counted, which lets CreatePopup mark that the message
      // goes on.
      if (Result.Count < 64) {
        Result.Start[Result.Count] = Line;
        Result.Length[Result.Count] = UINTN(At - Line);
      }
      ++Result.Count;
      if (*At == 0) {
        break;
      }
      // CR LF or LF CR is one break, so its second half is skipped. Two equal characters are two
      // breaks with an empty line between them.
      if ((At[1] == u'\r' || At[1] == u'\n') && At[1] != At[0]) {
        ++At;
      }
      Line = At + 1;
    }
  }
  return Result;
}

}  // namespace

// With a null UserSelection the box is drawn and the call returns without waiting for a key. The
// console's cursor and attribute are put back at the end, but what the box covered is not redrawn
// here.
EFI_STATUS EFIAPI CreatePopup(IN EFI_HII_POPUP_PROTOCOL *, IN EFI_HII_POPUP_STYLE PopupStyle,
                              IN EFI_HII_POPUP_TYPE PopupType, IN EFI_HII_HANDLE HiiHandle, IN EFI_STRING_ID Message,
                              OUT EFI_HII_POPUP_SELECTION *UserSelection) {
  if (PopupType > EfiHiiPopupTypeYesNoCancel || HiiHandle == nullptr || Message == 0) {
    return EFI_INVALID_PARAMETER;
  }
  CHAR16 *Text = HiiLookupString(HiiHandle, Message, nullptr);
  if (Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Taken before any drawing, since printing moves the cursor and changes the attribute in Mode.
  const UINTN SavedAttribute = UINTN(gST->ConOut->Mode->Attribute);
  const BOOLEAN SavedVisible = gST->ConOut->Mode->CursorVisible;
  const INT32 SavedColumn = gST->ConOut->Mode->CursorColumn;
  const INT32 SavedRow = gST->ConOut->Mode->CursorRow;
  gST->ConOut->EnableCursor(gST->ConOut, FALSE);

  const Lines Message_ = SplitLines(Text);
  const ButtonRow Row = ButtonsOf(PopupType);
  // The minimum width: the labels, two columns for each button and two more. Two labels of 5 and 7
  // columns need 6 + 12 = 18.
  UINTN ButtonsWidth = 2 + 2 * Row.Count;
  for (UINTN Index = 0; Index < Row.Count; ++Index) {
    ButtonsWidth += TextWidth(EngineText(Row.Buttons[Index].Text));
  }
  UINTN MaxWidth = ButtonsWidth;
  for (UINTN Index = 0; Index < Message_.Count && Index < 64; ++Index) {
    MaxWidth = Message_.Length[Index] > MaxWidth ? Message_.Length[Index] : MaxWidth;
  }
  const UINTN Columns = ConsoleColumns();
  const UINTN Rows = ConsoleRows();
  // Two columns stay free for the side borders.
  MaxWidth = MaxWidth > Columns - 2 ? Columns - 2 : MaxWidth;
  // Besides the message, the box needs rows for its borders, title, rule, continuation marks and
  // buttons. On 25 rows at most 18 lines are shown, and the table's 64 entries are a second limit.
  const UINTN Shown = Message_.Count > Rows - 7 ? Rows - 7 : Message_.Count > 64 ? 64 : Message_.Count;
  const UINTN Start = (Columns - 2 - MaxWidth) / 2;
  const UINTN End = Start + MaxWidth + 1;
  // For 3 lines on 25 rows, Top is (25 - 7 - 3) / 2 = 7 and Bottom is 15: the text takes rows 10
  // to 12, the marks 13 and the buttons 14.
  const UINTN Top = (Rows - 7 - Shown) / 2;
  const UINTN Bottom = Top + Shown + 5;

  DrawBox(Start, End + 1, Top, Bottom + 1, ATTR_DIALOG);
  const CHAR16 *Title = EngineText(PopupStyle == EfiHiiPopupStyleWarning ? STR_WARNING_TITLE
                                   : PopupStyle == EfiHiiPopupStyleError ? STR_ERROR_TITLE
                                                                         : STR_INFO_TITLE);
  PrintAt(Start + (MaxWidth + 2 - TextWidth(Title)) / 2, Top + 1, ATTR_DIALOG, Title, TextWidth(Title));
  CHAR16 Rule[256];
  for (UINTN Index = 0; Index < MaxWidth && Index < 255; ++Index) {
    Rule[Index] = u'\x2500';
  }
  // The terminator goes after the last character written, at index 255 at the latest.
  Rule[MaxWidth < 255 ? MaxWidth : 255] = 0;
  PrintAt(Start + 1, Top + 2, ATTR_DIALOG, Rule, MaxWidth);
  for (UINTN Index = 0; Index < Shown; ++Index) {
    CHAR16 Line[256];
    // One place of the 256 is kept for the terminator.
    UINTN Length = Message_.Length[Index] < 255 ? Message_.Length[Index] : 255;
    CopyMem(Line, Message_.Start[Index], Length * sizeof(CHAR16));
    UINTN Column = Start + (MaxWidth + 2 - Length) / 2;
    // Happens only when the width was limited by the console. The dots replace the last three
    // characters that fit: "configuration" in 10 columns becomes "configu...".
    if (Length > MaxWidth) {
      // Cut where it reaches the box, and three more for the marks.
      Length = MaxWidth;
      for (UINTN Mark = 1; Mark <= 3 && Length >= Mark; ++Mark) {
        Line[Length - Mark] = u'.';
      }
      Column = Start + 1;
    }
    Line[Length] = 0;
    PrintAt(Column, Top + 3 + Index, ATTR_DIALOG, Line, Length);
  }
  if (Shown < Message_.Count) {
    PrintAt(Start + (MaxWidth + 2 - 6) / 2, Top + 3 + Shown, ATTR_DIALOG, u"......", 6);
  }

  // The buttons' columns, from the left.
  const UINTN W = MaxWidth + 2;
  // One past the right border, so subtracting a label's length and a gap gives its first column.
  const UINTN Right = End + 1;
  UINTN Lengths = 0;
  for (UINTN Index = 0; Index < Row.Count; ++Index) {
    Lengths += TextWidth(EngineText(Row.Buttons[Index].Text));
  }
  UINTN Place[3] = {};
  const UINTN LastLength = TextWidth(EngineText(Row.Buttons[Row.Count - 1].Text));
  if (Row.Count == 1) {
    Place[0] = Start + (W - Lengths) / 2;
  } else if (Row.Count == 2) {
    // The free space is split in three and the rounding falls in the middle. With Start 24, W 32
    // and labels of 5 and 7, the gap is 20 / 3 = 6, so the labels begin at 30 and 56 - 6 - 7 = 43.
    Place[0] = Start + (W - Lengths) / 3;
    Place[1] = Right - (W - Lengths) / 3 - LastLength;
  } else {
    Place[0] = Start + (W - Lengths) / 4;
    // The middle label is centred on the box itself, whatever the lengths of its neighbours.
    Place[1] = Start + (W - TextWidth(EngineText(Row.Buttons[1].Text))) / 2;
    Place[2] = Right - LastLength - (W - Lengths) / 4;
  }
  UINTN Selected = 0;
  for (;;) {
    for (UINTN Index = 0; Index < Row.Count; ++Index) {
      const CHAR16 *Label = EngineText(Row.Buttons[Index].Text);
      PrintAt(Place[Index], Bottom - 1, Index == Selected ? ATTR_FIELD : ATTR_DIALOG, Label, TextWidth(Label));
    }
    if (UserSelection == nullptr) {
      break;
    }
    EFI_INPUT_KEY Key{};
    WaitForKey(&Key, nullptr);
    if (Key.ScanCode == SCAN_RIGHT) {
      Selected = (Selected + 1) % Row.Count;
    } else if (Key.ScanCode == SCAN_LEFT) {
      // Count is added first because the index is unsigned: from 0 with three buttons this gives
      // 2, not a wrapped value.
      Selected = (Selected + Row.Count - 1) % Row.Count;
    } else if (Key.UnicodeChar == CHAR_ENTER) {
      *UserSelection = Row.Buttons[Selected].Selection;
      break;
    } else if (Key.UnicodeChar != 0) {
      INTN Chosen = -1;
      for (UINTN Index = 0; Index < Row.Count; ++Index) {
        // Setting bit 0x20 makes the letters' case irrelevant: 'Y' (0x59) and 'y' (0x79) both
        // become 0x79. A matching letter answers at once, without Enter.
        if ((Key.UnicodeChar | 0x20) == (EngineText(Row.Buttons[Index].Shortcut)[0] | 0x20)) {
          Chosen = INTN(Index);
        }
      }
      if (Chosen >= 0) {
        *UserSelection = Row.Buttons[Chosen].Selection;
        break;
      }
    }
  }
  // Message_ points into this text, so it is freed only after the last line is drawn.
  PoolFree(Text);
  gST->ConOut->EnableCursor(gST->ConOut, SavedVisible);
  gST->ConOut->SetCursorPosition(gST->ConOut, UINTN(SavedColumn), UINTN(SavedRow));
  gST->ConOut->SetAttribute(gST->ConOut, SavedAttribute);
  return EFI_SUCCESS;
}
