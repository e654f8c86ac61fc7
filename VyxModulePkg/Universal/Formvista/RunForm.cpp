// RunForm: draws one form (frame, title, entries, help, key help) and runs the keys until the user selects,
// changes, leaves, presses a hot key, or the form's refresh event fires.
#include <Guid/IfrExtension.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Display.h"
#include "Formvista.h"
#include "FormvistaStrings.h"
#include "Frame.h"
#include "Menu.h"
#include "Reports.h"

namespace {

// What RunForm remembers between calls: the highlighted entry (by its question, or its place when it has none)
// and the top of the screen of the last form.
struct HIGHLIGHT_MENU_INFO {
  // Together with FormId this tells whether the remembered place belongs to the form now shown.
  EFI_HII_HANDLE HiiHandle;
  UINT16 FormId;
  // 0 when the entry has no question; HLTIndex then identifies it.
  EFI_QUESTION_ID HLTQuestionId;
  UINTN HLTIndex;
  UINTN TOSIndex;
};
constinit HIGHLIGHT_MENU_INFO gHighligthMenuInfo = {};
// True at first, so the first form drawn starts on a cleared screen.
constinit bool mClearScreen = true;

// Searches in a circle from the neighbour of From and tries From itself last; -1 means that no
// entry can be selected. Upwards, Count is added before Step is taken off so the unsigned index
// cannot wrap: from 0 of 5 entries it goes to 4.
INTN NextSelectable(FORM_DISPLAY_FORM_DATA *Form, Menu &Items, UINTN From, bool Down) {
  for (UINTN Step = 1; Step <= Items.Count; ++Step) {
    const UINTN Index = Down ? (From + Step) % Items.Count : (From + Items.Count - Step) % Items.Count;
    if (IsSelectable(Form, Items.Entries[Index])) {
      return INTN(Index);
    }
  }
  return -1;
}

}  // namespace

// Takes effect at the next call of RunForm, which clears the screen and resets the flag.
VOID FormvistaRepaintAll() {
  mClearScreen = true;
}

// A result goes back through Input, with ChosenStatement and Action telling what happened; the
// browser's own values are not changed here. Once Items is allocated, each way out has to free it.
EFI_STATUS EFIAPI RunForm(IN FORM_DISPLAY_FORM_DATA *Form, OUT FORM_DISPLAY_USER_INPUT *Input) {
  if (Form == nullptr || Input == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FormLayout Layout{};
  if (EFI_ERROR(ComputeLayout(Form, &Layout))) {
    return EFI_INVALID_PARAMETER;
  }
  // A report is a call of its own: its dialog is shown and the form is not drawn.
  if (Form->ReportStatus != 0) {
    return ReportStatus(Form, Input);
  }
  Menu *Items = static_cast<Menu *>(PoolAllocZero(sizeof(Menu)));
  if (Items == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (EFI_LIST_ENTRY *Link = Form->StatementList.ForwardLink;
       Link != &Form->StatementList && Items->Count < kMaxEntries; Link = Link->ForwardLink) {
    FORM_DISPLAY_STATEMENT *Statement = StatementOfLink(Link);
    // GUID op-codes are left out, so an index into Items is not a position in the statement list.
    if (Statement != nullptr && Statement->OpCode->OpCode != EFI_IFR_GUID_OP) {
      Items->Entries[Items->Count++] = Statement;
    }
  }
  MeasureEntries(Form, Layout, *Items);
  gST->ConOut->EnableCursor(gST->ConOut, FALSE);
  if (mClearScreen || Layout.Modal) {
    // ClearScreen fills with the current background, so black is set first.
    gST->ConOut->SetAttribute(gST->ConOut, 0x00);
    gST->ConOut->ClearScreen(gST->ConOut);
    mClearScreen = false;
  }
  DrawFrame(Form, Layout);

  // A value that names no option is put right first, with the user told; the browser takes the repaired value.
  for (UINTN Index = 0; Index < Items->Count; ++Index) {
    // One value is repaired in a call, and the call ends there with that statement as the chosen
    // one.
    if (RepairValue(Items->Entries[Index], &Input->NewValue)) {
      ShowMessage(EngineText(STR_VALUE_MISMATCH));
      Input->ChosenStatement = Items->Entries[Index];
      Input->Action = 0;
      PoolFree(Items);
      return EFI_SUCCESS;
    }
  }

  // The highlight: the browser's choice, else what was highlighted on this form before.
  UINTN Highlight = 0;
  UINTN Top = 0;
  bool Found = false;
  for (UINTN Index = 0; Index < Items->Count; ++Index) {
    if (Items->Entries[Index] == Form->HighlightedStatement) {
      Highlight = Index;
      Found = true;
    }
  }
  // A place remembered from another form would mean nothing here.
  if (!Found && gHighligthMenuInfo.HiiHandle == Form->HiiHandle && gHighligthMenuInfo.FormId == Form->FormId) {
    for (UINTN Index = 0; Index < Items->Count; ++Index) {
      const UINT8 *Op = reinterpret_cast<const UINT8 *>(Items->Entries[Index]->OpCode);
      // A question's op-code has at least 13 bytes, 2 of op-code header and 11 of question header,
      // with the question id at byte 6. Shorter ones have no id to read.
      const EFI_QUESTION_ID Question = (Op[1] & 0x7F) > 12 ? Read16(Op + 6) : 0;
      // The id still finds the entry when others have appeared or gone; the index serves only
      // entries without a question.
      if ((gHighligthMenuInfo.HLTQuestionId != 0 && Question == gHighligthMenuInfo.HLTQuestionId) ||
          (gHighligthMenuInfo.HLTQuestionId == 0 && Index == gHighligthMenuInfo.HLTIndex)) {
        Highlight = Index;
        Found = true;
        break;
      }
    }
    // The list may have become shorter since, so an old top beyond its end is dropped.
    Top = gHighligthMenuInfo.TOSIndex < Items->Count ? gHighligthMenuInfo.TOSIndex : 0;
  }
  if (Items->Count > 0 && (!Found || !IsSelectable(Form, Items->Entries[Highlight]))) {
    // Starting from the last entry makes the circular search begin at index 0.
    const INTN First = NextSelectable(Form, *Items, Items->Count - 1, true);
    Highlight = First < 0 ? 0 : UINTN(First);
  }
  UINTN Field = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  // What the screen shows: after a scroll or anything drawn over the menu everything is painted again;
  // a highlight that moves repaints the two entries, and the help and key help only when they change.
  bool Repaint = true;
  // What was painted last. The loop compares these with the current values to decide what to draw,
  // so they are updated after each painting.
  UINTN DrawnTop = 0, DrawnHighlight = 0, DrawnField = 0, DrawnHelp = 0, DrawnKeys = 0, DrawnPage = 0;
  UINTN HelpPage = 0, HelpPages = 1;
  for (;;) {
    if (Highlight < Top) {
      Top = Highlight;
    }
    // Moves the top down entry by entry until the highlight is on the screen.
    while (Items->Count > 0 && LastVisible(*Items, Top, Layout) < Highlight) {
      ++Top;
    }
    FORM_DISPLAY_STATEMENT *Current = Items->Count == 0 ? nullptr : Items->Entries[Highlight];
    if (Repaint || Top != DrawnTop) {
      DrawMenu(Form, Layout, *Items, Top, Highlight, Field);
    } else if (Highlight != DrawnHighlight || Field != DrawnField) {
      if (DrawnHighlight != Highlight) {
        DrawEntry(Form, Layout, *Items, DrawnHighlight, RowOf(*Items, Top, DrawnHighlight, Layout), false, 0);
      }
      DrawEntry(Form, Layout, *Items, Highlight, RowOf(*Items, Top, Highlight, Layout), IsSelectable(Form, Current),
                Field);
    }
    const UINTN Row = RowOf(*Items, Top, Highlight, Layout);
    if (Highlight != DrawnHighlight) {
      // Another entry's help starts at its first page.
      HelpPage = 0;
    }
    if (Repaint || HelpKey(Form, Current) != DrawnHelp || HelpPage != DrawnPage) {
      HelpPages = DrawHelp(Form, Layout, Current, HelpPage);
    }
    if (Repaint || KeyHelpKey(Current) != DrawnKeys) {
      DrawKeyHelp(Form, Layout, Current, false);
    }
    Repaint = false;
    DrawnTop = Top;
    DrawnHighlight = Highlight;
    DrawnField = Field;
    DrawnHelp = HelpKey(Form, Current);
    DrawnPage = HelpPage;
    DrawnKeys = KeyHelpKey(Current);
    // Written on each pass before waiting for a key, so whichever way the loop ends, the next call
    // finds the latest place.
    gHighligthMenuInfo = {Form->HiiHandle, Form->FormId, 0, Highlight, Top};
    if (Current != nullptr) {
      const UINT8 *Op = reinterpret_cast<const UINT8 *>(Current->OpCode);
      gHighligthMenuInfo.HLTQuestionId = (Op[1] & 0x7F) > 12 ? Read16(Op + 6) : 0;
      Input->ChosenStatement = Current;
    }
    EFI_INPUT_KEY Key{};
    // The refresh event ends the wait with EFI_TIMEOUT, and the form is given back with no action.
    if (WaitForKey(&Key, Form->RefreshEvent) == EFI_TIMEOUT) {
      Input->Action = BROWSER_ACTION_NONE;
      break;
    }
    const bool Selectable = Current != nullptr && IsSelectable(Form, Current);
    const UINT8 Op = Current == nullptr ? 0 : Current->OpCode->OpCode;
    const bool DateTime = Op == EFI_IFR_DATE_OP || Op == EFI_IFR_TIME_OP;
    if (Key.ScanCode == SCAN_UP || Key.ScanCode == SCAN_DOWN) {
      const INTN Next = Items->Count == 0 ? -1 : NextSelectable(Form, *Items, Highlight, Key.ScanCode == SCAN_DOWN);
      // With nothing selectable the highlight stays where it is.
      Highlight = Next < 0 ? Highlight : UINTN(Next);
      Field = 0;
      continue;
    }
    if (Key.ScanCode == SCAN_PAGE_DOWN || Key.ScanCode == SCAN_PAGE_UP) {
      const UINTN Page = Layout.MenuBottom - Layout.MenuTop;
      // Moves by as many entries as the menu has rows, stopping at the list's ends: from 20 of 30
      // entries with 15 rows, page down gives 29. In an empty list Target means nothing, and the
      // Count tests below keep it from being used.
      UINTN Target = Key.ScanCode == SCAN_PAGE_DOWN
                         ? (Highlight + Page < Items->Count ? Highlight + Page : Items->Count - 1)
                         : (Highlight > Page ? Highlight - Page : 0);
      // Goes on in the same direction past entries that cannot be selected. If it stops at an end
      // on such an entry, the highlight does not move.
      while (Items->Count > 0 && !IsSelectable(Form, Items->Entries[Target]) && Target > 0 &&
             Target + 1 < Items->Count) {
        Target += Key.ScanCode == SCAN_PAGE_DOWN ? 1 : -1;
      }
      if (Items->Count > 0 && IsSelectable(Form, Items->Entries[Target])) {
        Highlight = Target;
        // Puts the target on the last row, counting one row an entry: Target 20 with 15 rows gives
        // Top 6. The start of the loop corrects it when entries are taller.
        Top = Key.ScanCode == SCAN_PAGE_DOWN ? (Target > Top + Page ? Target - Page + 1 : Top)
              : Target < Top                 ? Target
                                             : Top;
      }
      continue;
    }
    if (DateTime && (Key.ScanCode == SCAN_RIGHT || Key.ScanCode == SCAN_LEFT)) {
      // The three parts form a ring; adding 2 is one step back, so 0 goes to 2.
      Field = Key.ScanCode == SCAN_RIGHT ? (Field + 1) % 3 : (Field + 2) % 3;
      continue;
    }
    if (Key.ScanCode == SCAN_ESC) {
      // A modal form ignores Esc.
      if (Layout.Modal) {
        continue;
      }
      if (Layout.FrontPage) {
        Repaint = true;  // the front page is left through its own choices
        continue;
      }
      Input->Action = BROWSER_ACTION_FORM_EXIT;
      break;
    }
    if (Key.ScanCode != 0) {
      // A hot key, confirmed.
      bool Taken = false;
      for (EFI_LIST_ENTRY *Link = Form->HotKeyList.ForwardLink; Link != &Form->HotKeyList; Link = Link->ForwardLink) {
        const BROWSER_HOT_KEY_RECORD *Hot = reinterpret_cast<BROWSER_HOT_KEY_RECORD *>(
            reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(BROWSER_HOT_KEY_RECORD, Link));
        // Arrow up and down, the page keys and Esc were handled above and do not get here, so a
        // hot key on one of them has no effect.
        if (Hot->KeyData->ScanCode == Key.ScanCode) {
          Taken = ConfirmHotKey(Hot->Action);
          if (Taken) {
            Input->Action = Hot->Action;
            Input->DefaultId = Hot->DefaultId;
          }
          // The dialog covered part of the screen, so frame and menu are drawn again even when the
          // answer was no.
          DrawFrame(Form, Layout);
          Repaint = true;
          break;
        }
      }
      if (Taken) {
        break;
      }
      continue;
    }
    // Long help pages down and up ('d' on the last page stays there).
    if ((Key.UnicodeChar | 0x20) == u'd' && HelpPages > 1) {
      HelpPage = HelpPage + 1 < HelpPages ? HelpPage + 1 : HelpPage;
      continue;
    }
    if ((Key.UnicodeChar | 0x20) == u'u' && HelpPages > 1) {
      HelpPage = HelpPage > 0 ? HelpPage - 1 : 0;
      continue;
    }
    if (!Selectable) {
      continue;
    }
    // The last member, Step, stays 0 for Enter; only '+' and '-' set it to 1 or -1 before
    // EditNumber.
    EditContext Edit{Form, Current, &Layout, Row, Field, 0};
    EFI_STATUS Edited = EFI_ABORTED;
    if ((Key.UnicodeChar == u'+' || Key.UnicodeChar == u'-') && (DateTime || Op == EFI_IFR_NUMERIC_OP)) {
      UINT64 Minimum, Maximum, Step = 1;
      bool Signed, Hex;
      UINTN Size;
      // A date or time has no range op-code to read and keeps the step of 1.
      if (Op == EFI_IFR_NUMERIC_OP) {
        NumericRange(Current->OpCode, &Minimum, &Maximum, &Step, &Signed, &Hex, &Size);
      }
      // A numeric with step 0 cannot be changed by '+' and '-', only by typing after Enter.
      if (Step == 0) {
        continue;
      }
      Edit.Step = Key.UnicodeChar == u'+' ? 1 : -1;
      Edited = EditNumber(Edit, &Input->NewValue);
    } else if (Key.UnicodeChar == u' ' && Op == EFI_IFR_CHECKBOX_OP) {
      // The copy keeps the stored type, and only the answer is toggled; StoredValue stays as it
      // is.
      Input->NewValue = Current->StoredValue;
      Input->NewValue.Buffer = nullptr;
      Input->NewValue.Value.b = !Current->StoredValue.Value.b;
      Edited = EFI_SUCCESS;
    } else if (Key.UnicodeChar == CHAR_ENTER) {
      switch (Op) {
        case EFI_IFR_CHECKBOX_OP:
          Input->NewValue = Current->StoredValue;
          Input->NewValue.Buffer = nullptr;
          Input->NewValue.Value.b = !Current->StoredValue.Value.b;
          Edited = EFI_SUCCESS;
          break;
        case EFI_IFR_NUMERIC_OP:
        case EFI_IFR_DATE_OP:
        case EFI_IFR_TIME_OP:
          Edited = EditNumber(Edit, &Input->NewValue);
          break;
        case EFI_IFR_ONE_OF_OP:
        case EFI_IFR_ORDERED_LIST_OP:
          Edited = SelectOption(Edit, &Input->NewValue);
          break;
        case EFI_IFR_STRING_OP:
          Edited = EditText(Edit, &Input->NewValue);
          break;
        case EFI_IFR_PASSWORD_OP:
          Edited = EditPassword(Edit, &Input->NewValue);
          break;
        case EFI_IFR_ACTION_OP:
        case EFI_IFR_RESET_BUTTON_OP:
        case EFI_IFR_REF_OP:
          // These carry no new value; being chosen is the whole result.
          Edited = EFI_SUCCESS;
          break;
        default:
          break;
      }
    } else {
      continue;
    }
    // Success hands the new value to the browser. Any other status except EFI_ABORTED ends the
    // form with that error.
    if (Edited == EFI_SUCCESS) {
      Input->ChosenStatement = Current;
      Input->Action = 0;
      break;
    }
    if (Edited != EFI_ABORTED) {
      Status = Edited;
      break;
    }
    // An abandoned edit may have drawn over the form, so all of it is painted again and the loop
    // goes on.
    DrawFrame(Form, Layout);
    Repaint = true;
  }
  PoolFree(Items);
  return Status;
}
