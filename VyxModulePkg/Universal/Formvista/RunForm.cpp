// RunForm: draws one form (frame, title, entries, help, key help) and runs the keys until the user selects,
// changes, leaves, presses a hot key, or the form's refresh event fires.
#include <Guid/IfrExtension.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Display.h"
#include "Engine.h"
#include "Formvista.h"
#include "FormvistaStrings.h"

namespace {

constexpr UINTN kMaxEntries = 1024;

UINT16 Read16(const UINT8 *At) { return UINT16(At[0] | At[1] << 8); }

FORM_DISPLAY_STATEMENT *StatementOf(EFI_LIST_ENTRY *Link) {
  FORM_DISPLAY_STATEMENT *Record =
      reinterpret_cast<FORM_DISPLAY_STATEMENT *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(FORM_DISPLAY_STATEMENT, Link));
  return Record->Signature == FORM_DISPLAY_STATEMENT_SIGNATURE ? Record : nullptr;
}

struct Menu {
  FORM_DISPLAY_STATEMENT *Entries[kMaxEntries];
  UINTN Count;
};

// What RunForm remembers between calls: the highlighted entry and the top of the screen of the last form.
struct Remembered {
  EFI_HII_HANDLE HiiHandle;
  UINT16 FormId;
  EFI_QUESTION_ID Question;
  UINTN Index;
  UINTN Top;
};
constinit Remembered mRemembered = {};
constinit bool mClearScreen = true;

bool IsSelectable(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_STATEMENT *Statement) {
  const UINT8 Op = Statement->OpCode->OpCode;
  if (Op == EFI_IFR_SUBTITLE_OP || Op == EFI_IFR_TEXT_OP || Op == EFI_IFR_GUID_OP) {
    return false;
  }
  return (Statement->Attribute & (HII_DISPLAY_GRAYOUT | HII_DISPLAY_LOCK | HII_DISPLAY_READONLY)) == 0 &&
         (Form->Attribute & HII_FORM_GRAYOUT_ALL) == 0;
}

bool IsFrontPage(FORM_DISPLAY_FORM_DATA *Form) {
  for (EFI_LIST_ENTRY *Link = Form->FormSetStatementList.ForwardLink; Link != &Form->FormSetStatementList;
       Link = Link->ForwardLink) {
    FORM_DISPLAY_STATEMENT *Statement = StatementOf(Link);
    if (Statement == nullptr) {
      continue;
    }
    const UINT8 *Op = reinterpret_cast<const UINT8 *>(Statement->OpCode);
    if (Op[0] == EFI_IFR_FORM_SET_OP && CompareMem(Op + 2, &gFrontPageFormSetGuid, sizeof(EFI_GUID)) == 0) {
      return true;
    }
    if (Op[0] == EFI_IFR_GUID_OP && (Op[1] & 0x7F) >= sizeof(IFR_EXTENSION_CLASS) &&
        CompareMem(Op + 2, &gIfrExtensionGuid, sizeof(EFI_GUID)) == 0 && Op[18] == IFR_EXTEND_OP_CLASS &&
        Read16(Op + 19) == IFR_CLASS_FRONT_PAGE) {
      return true;
    }
  }
  return false;
}

UINTN HotKeyCount(FORM_DISPLAY_FORM_DATA *Form) {
  UINTN Count = 0;
  for (EFI_LIST_ENTRY *Link = Form->HotKeyList.ForwardLink; Link != &Form->HotKeyList; Link = Link->ForwardLink) {
    ++Count;
  }
  return Count;
}

EFI_STATUS ComputeLayout(FORM_DISPLAY_FORM_DATA *Form, FormLayout *Layout) {
  const UINTN Columns = ConsoleColumns();
  const UINTN Rows = ConsoleRows();
  const UINTN FooterHeight = 4 + HotKeyCount(Form) / 3;
  SCREEN_AREA Area = {0, Columns, 0, Rows};
  if (Form->ScreenArea != nullptr) {
    Area = *Form->ScreenArea;
    if (Area.RightColumn > Columns || Area.BottomRow > Rows || Area.LeftColumn + 3 > Area.RightColumn ||
        Area.TopRow + FooterHeight + 10 >= Area.BottomRow) {
      return EFI_INVALID_PARAMETER;
    }
  }
  Layout->Left = Area.LeftColumn;
  Layout->Right = Area.RightColumn;
  Layout->Top = Area.TopRow;
  Layout->Bottom = Area.BottomRow;
  Layout->Modal = (Form->Attribute & HII_FORM_MODAL) != 0;
  const UINTN Width = Layout->Right - Layout->Left;
  Layout->StatusRow = Layout->Bottom - 1;
  if (Layout->Modal) {
    // A narrower menu in the middle, without frame or help.
    const UINTN Sixth = Width / 6;
    Layout->MenuTop = Layout->Top + 4;
    Layout->MenuBottom = Layout->Bottom - 5;
    Layout->HelpWidth = 0;
    Layout->PromptColumn = Layout->Left + Sixth + 3;
    Layout->PromptWidth = (Width - 2 * Sixth - 6) / 2;
    Layout->OptionColumn = Layout->PromptColumn + Layout->PromptWidth;
    Layout->OptionWidth = Layout->PromptWidth;
    return EFI_SUCCESS;
  }
  Layout->HelpWidth = Width / 3 - 3;
  Layout->HelpColumn = Layout->Right - Layout->HelpWidth;
  Layout->PromptColumn = Layout->Left + 3;
  Layout->PromptWidth = (Width - Layout->HelpWidth - 3) / 2;
  Layout->OptionColumn = Layout->PromptColumn + Layout->PromptWidth;
  Layout->OptionWidth = Layout->HelpColumn - Layout->OptionColumn;
  Layout->MenuTop = Layout->Top + 4;                               // row Top + 3 holds the up arrow
  Layout->MenuBottom = Layout->Bottom - FooterHeight - 2;          // the row below holds the down arrow
  return EFI_SUCCESS;
}

VOID DrawFrame(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout) {
  if (Layout.Modal) {
    DrawBox(Layout.Left + (Layout.Right - Layout.Left) / 6, Layout.Right - (Layout.Right - Layout.Left) / 6,
            Layout.Top + 2, Layout.Bottom - 3, ATTR_MENU);
    return;
  }
  DrawBox(Layout.Left, Layout.Right, Layout.Top, Layout.Top + 3, ATTR_TITLE);
  CHAR16 *Title = LookupFormString(Form, Form->TitleId);
  const UINTN Width = TextWidth(Title);
  const UINTN Column = (Layout.Left + Layout.Right - (Width + 1)) / 2;
  PrintAt(Column, Layout.Top + 1, ATTR_TITLE, Title, Width);
  PoolFree(Title);
  ClearArea(Layout.Left, Layout.Right, Layout.Top + 3, Layout.MenuBottom + 1, ATTR_MENU);
  DrawBox(Layout.Left, Layout.Right, Layout.MenuBottom + 1, Layout.StatusRow, ATTR_MENU);
  ClearArea(Layout.Left, Layout.Right, Layout.StatusRow, Layout.StatusRow + 1, 0x00);
  if (Form->SettingChanged) {
    const UINTN Third = (Layout.Right - Layout.Left) / 3;
    PrintAt(Layout.Left + 2 * Third, Layout.StatusRow, ATTR_CHANGED, LibraryText(LIB_CONFIG_CHANGED),
            TextWidth(LibraryText(LIB_CONFIG_CHANGED)));
  }
}

VOID DrawKeyHelp(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, FORM_DISPLAY_STATEMENT *Statement) {
  if (Layout.Modal) {
    return;
  }
  const UINTN Row1 = Layout.StatusRow - 2;
  const UINTN Row2 = Layout.StatusRow - 3;
  const UINTN Third = (Layout.Right - Layout.Left) / 3;
  const UINTN Col1 = Layout.Left + 2, Col2 = Layout.Left + Third, Col3 = Layout.Left + 2 * Third;
  CHAR16 Move[64] = u"\x2191\x2193";
  StrAppendS(Move, 64, LibraryText(LIB_MOVE_HIGHLIGHT));
  PrintAt(Col1, Row1, ATTR_MENU, Move, Third - 2);
  const UINT8 Op = Statement == nullptr ? 0 : Statement->OpCode->OpCode;
  const bool Numeric = Op == EFI_IFR_NUMERIC_OP || Op == EFI_IFR_DATE_OP || Op == EFI_IFR_TIME_OP;
  PrintAt(Col2, Row1, ATTR_MENU,
          Op == EFI_IFR_CHECKBOX_OP ? LibraryText(LIB_TOGGLE_CHECKBOX) : LibraryText(LIB_SELECT_ENTRY), Third);
  PrintAt(Col3, Row1, ATTR_MENU, IsFrontPage(Form) ? u"" : LibraryText(LIB_ESC_EXIT), Layout.Right - Col3 - 1);
  // Hot keys fill row 2 from the right.
  PrintAt(Col1, Row2, ATTR_MENU, Numeric ? LibraryText(LIB_ADJUST_VALUE) : u"", Third - 2);
  PrintAt(Col2, Row2, ATTR_MENU, u"", Third);
  PrintAt(Col3, Row2, ATTR_MENU, u"", Layout.Right - Col3 - 1);
  UINTN Index = 0;
  for (EFI_LIST_ENTRY *Link = Form->HotKeyList.ForwardLink; Link != &Form->HotKeyList; Link = Link->ForwardLink, ++Index) {
    const BROWSER_HOT_KEY_RECORD *Key =
        reinterpret_cast<BROWSER_HOT_KEY_RECORD *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(BROWSER_HOT_KEY_RECORD, Link));
    const UINTN Row = Row2 - Index / 3;
    const UINTN Column = Index % 3 == 0 ? Col3 : Index % 3 == 1 ? Col2 : Col1;
    PrintAt(Column, Row, ATTR_MENU, Key->HelpString, Index % 3 == 0 ? Layout.Right - Col3 - 1 : Third - 2);
  }
}

VOID DrawHelp(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, FORM_DISPLAY_STATEMENT *Statement) {
  if (Layout.HelpWidth == 0) {
    return;
  }
  const UINTN Width = Layout.HelpWidth - 1;
  CHAR16 *Help = Statement == nullptr || !IsSelectable(Form, Statement)
                     ? nullptr
                     : LookupFormString(Form, Read16(reinterpret_cast<const UINT8 *>(Statement->OpCode) + 4));
  const CHAR16 *At = Help == nullptr ? u"" : Help;
  for (UINTN Row = Layout.MenuTop; Row < Layout.MenuBottom; ++Row) {
    // Break at the last space that fits.
    UINTN Length = StrLen(At);
    UINTN Take = Length;
    if (Length > Width) {
      Take = Width;
      while (Take > 0 && At[Take] != u' ') {
        --Take;
      }
      if (Take == 0) {
        Take = Width;
      }
    }
    PrintAt(Layout.HelpColumn, Row, ATTR_HELP, At, Take);
    PrintAt(Layout.HelpColumn + Take, Row, ATTR_HELP, u"", Layout.HelpWidth - Take);
    At += Take;
    while (*At == u' ') {
      ++At;
    }
  }
  if (Help != nullptr) {
    PoolFree(Help);
  }
}

UINTN EntryLines(FORM_DISPLAY_STATEMENT *Statement) {
  if (Statement->OpCode->OpCode != EFI_IFR_ORDERED_LIST_OP || Statement->StoredValue.Buffer == nullptr) {
    return 1;
  }
  UINTN Count = 0;
  for (EFI_LIST_ENTRY *Link = Statement->Options.ForwardLink; Link != &Statement->Options; Link = Link->ForwardLink) {
    ++Count;
  }
  return Count == 0 ? 1 : Count;
}

VOID DrawEntry(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, FORM_DISPLAY_STATEMENT *Statement, UINTN Row,
               bool Highlighted, UINTN Field) {
  const UINT8 Op = Statement->OpCode->OpCode;
  const bool Grayed = !IsSelectable(Form, Statement) && Op != EFI_IFR_SUBTITLE_OP && Op != EFI_IFR_TEXT_OP;
  const UINTN Attribute = Highlighted ? ATTR_HIGHLIGHT : Op == EFI_IFR_SUBTITLE_OP ? ATTR_SUBTITLE
                          : Grayed                                                 ? ATTR_GRAYED
                                                                                   : ATTR_MENU;
  CHAR16 *Prompt = LookupFormString(Form, Read16(reinterpret_cast<const UINT8 *>(Statement->OpCode) + 2));
  const bool Wide = Op == EFI_IFR_SUBTITLE_OP || Op == EFI_IFR_PASSWORD_OP || Op == EFI_IFR_ACTION_OP ||
                    Op == EFI_IFR_RESET_BUTTON_OP || Op == EFI_IFR_REF_OP;
  const UINTN PromptWidth = Wide ? Layout.PromptWidth + Layout.OptionWidth - 2 : Layout.PromptWidth - 1;
  if (Op == EFI_IFR_REF_OP) {
    PrintAt(Layout.PromptColumn - 2, Row, ATTR_MENU, u"\x25BA", 1);
  }
  PrintAt(Layout.PromptColumn, Row, Attribute, Prompt, PromptWidth);
  PoolFree(Prompt);
  if (Wide) {
    return;
  }
  CHAR16 *Value = ValueText(Form, Statement);
  const UINTN ValueAttribute = Highlighted && Op != EFI_IFR_DATE_OP && Op != EFI_IFR_TIME_OP ? ATTR_HIGHLIGHT
                               : Grayed || Op == EFI_IFR_TEXT_OP                          ? (Grayed ? ATTR_GRAYED : ATTR_MENU)
                                                                                          : ATTR_MENU;
  PrintAt(Layout.OptionColumn, Row, ValueAttribute, Value, Layout.OptionWidth - 1);
  if (Highlighted && (Op == EFI_IFR_DATE_OP || Op == EFI_IFR_TIME_OP) && Value != nullptr) {
    // The field being edited is the one highlighted: "[MM/DD/YYYY]" or "[HH:MM:SS]".
    const UINTN Start = 1 + 3 * Field;
    const UINTN Width = Op == EFI_IFR_DATE_OP && Field == 2 ? 4 : 2;
    if (StrLen(Value) >= Start + Width) {
      PrintAt(Layout.OptionColumn + Start, Row, ATTR_HIGHLIGHT, Value + Start, Width);
    }
  }
  if (Value != nullptr) {
    PoolFree(Value);
  }
  // Further elements of an ordered list, one per line.
  if (Op == EFI_IFR_ORDERED_LIST_OP) {
    UINTN Line = 1;
    const HII_QUESTION_VALUE &Stored = Statement->StoredValue;
    for (EFI_LIST_ENTRY *Link = Statement->Options.ForwardLink; Link != &Statement->Options; Link = Link->ForwardLink) {
      const EFI_IFR_ONE_OF_OPTION *First = reinterpret_cast<QUESTION_OPTION_RECORD *>(
                                               reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(QUESTION_OPTION_RECORD, Link))
                                               ->ChoiceOpCode;
      const UINTN Size = UINTN(1) << (First->Type > 3 ? 0 : First->Type);
      if (Line * Size >= Stored.BufferLen || Line >= EntryLines(Statement)) {
        break;
      }
      UINT64 Element = 0;
      CopyMem(&Element, Stored.Buffer + Line * Size, Size);
      for (EFI_LIST_ENTRY *Other = Statement->Options.ForwardLink; Other != &Statement->Options; Other = Other->ForwardLink) {
        const EFI_IFR_ONE_OF_OPTION *Option = reinterpret_cast<QUESTION_OPTION_RECORD *>(
                                                  reinterpret_cast<UINT8 *>(Other) - OFFSET_OF(QUESTION_OPTION_RECORD, Link))
                                                  ->ChoiceOpCode;
        UINT64 Number = 0;
        CopyMem(&Number, &Option->Value, Size);
        if (Number == Element) {
          CHAR16 *Name = OptionText(Form, Option);
          CHAR16 Text[80];
          Text[0] = u'<';
          StrnCopyS(Text + 1, 77, Name, 76);
          StrAppendS(Text, 80, u">");
          PrintAt(Layout.OptionColumn, Row + Line, Highlighted ? ATTR_HIGHLIGHT : ATTR_MENU, Text, Layout.OptionWidth - 1);
          PoolFree(Name);
        }
      }
      ++Line;
    }
  }
}

// The rows an entry range takes from Top; the entries that fit.
UINTN LastVisible(Menu &Items, UINTN Top, const FormLayout &Layout) {
  UINTN Row = Layout.MenuTop;
  UINTN Index = Top;
  while (Index < Items.Count && Row + EntryLines(Items.Entries[Index]) <= Layout.MenuBottom) {
    Row += EntryLines(Items.Entries[Index]);
    ++Index;
  }
  return Index == Top ? Top : Index - 1;
}

VOID DrawMenu(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, Menu &Items, UINTN Top, UINTN Highlight,
              UINTN Field, UINTN *EntryRow) {
  const UINTN MenuWidth = Layout.HelpWidth == 0 ? Layout.OptionColumn + Layout.OptionWidth - Layout.Left
                                                : Layout.HelpColumn - Layout.Left;
  ClearArea(Layout.Left + (Layout.Modal ? (Layout.Right - Layout.Left) / 6 + 1 : 1), Layout.Left + MenuWidth,
            Layout.MenuTop - 1, Layout.MenuBottom + 1, ATTR_MENU);
  const UINTN ArrowColumn = Layout.PromptColumn + Layout.PromptWidth + Layout.OptionWidth - 2;
  if (Top > 0) {
    PrintAt(ArrowColumn, Layout.MenuTop - 1, ATTR_ARROW, u"\x2191", 1);
  }
  UINTN Row = Layout.MenuTop;
  const UINTN Last = LastVisible(Items, Top, Layout);
  for (UINTN Index = Top; Index <= Last && Index < Items.Count; ++Index) {
    FORM_DISPLAY_STATEMENT *Statement = Items.Entries[Index];
    if (Index == Highlight) {
      *EntryRow = Row;
    }
    DrawEntry(Form, Layout, Statement, Row, Index == Highlight && IsSelectable(Form, Statement), Field);
    Row += EntryLines(Statement);
  }
  if (Last + 1 < Items.Count) {
    PrintAt(ArrowColumn, Layout.MenuBottom, ATTR_ARROW, u"\x2193", 1);
  }
}

INTN NextSelectable(FORM_DISPLAY_FORM_DATA *Form, Menu &Items, UINTN From, bool Down) {
  for (UINTN Step = 1; Step <= Items.Count; ++Step) {
    const UINTN Index = Down ? (From + Step) % Items.Count : (From + Items.Count - Step) % Items.Count;
    if (IsSelectable(Form, Items.Entries[Index])) {
      return INTN(Index);
    }
  }
  return -1;
}

// The confirmation text of a hot key's action: "Save configuration changes and exit?".
VOID ConfirmText(UINT32 Action, CHAR16 *Text, UINTN Size) {
  struct Part {
    UINT32 Bit;
    EFI_STRING_ID First, Later;
  };
  static constexpr Part kParts[] = {{BROWSER_ACTION_DISCARD, STR_DISCARD_TEXT, STR_DISCARD_TEXT},
                                    {BROWSER_ACTION_DEFAULT, STR_DEFAULT_TEXT, STR_DEFAULT_TEXT_LOWER},
                                    {BROWSER_ACTION_SUBMIT, STR_SAVE_TEXT, STR_SAVE_TEXT_LOWER},
                                    {BROWSER_ACTION_RESET, STR_RESET_TEXT, STR_RESET_TEXT_LOWER},
                                    {BROWSER_ACTION_EXIT, STR_EXIT_TEXT, STR_EXIT_TEXT_LOWER}};
  Text[0] = 0;
  for (const Part &Each : kParts) {
    if ((Action & Each.Bit) == 0) {
      continue;
    }
    if (Text[0] != 0) {
      StrAppendS(Text, Size, EngineText(STR_AND));
    }
    StrAppendS(Text, Size, EngineText(Text[0] == 0 ? Each.First : Each.Later));
  }
  StrAppendS(Text, Size, EngineText(STR_QUESTION_MARK));
}

bool Confirm(UINT32 Action) {
  CHAR16 Text[160];
  ConfirmText(Action, Text, 160);
  const CHAR16 *Lines[] = {EngineText(STR_EMPTY), Text, EngineText(STR_CONFIRM_KEYS), EngineText(STR_EMPTY)};
  for (;;) {
    EFI_INPUT_KEY Key{};
    CreateDialog(&Key, Lines, 4);
    if ((Key.UnicodeChar | 0x20) == (EngineText(STR_Y_KEY)[0] | 0x20)) {
      return true;
    }
    if ((Key.UnicodeChar | 0x20) == (EngineText(STR_N_KEY)[0] | 0x20) || Key.ScanCode == SCAN_ESC) {
      return false;
    }
  }
}

EFI_STATUS ReportStatus(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
  struct Report {
    UINT32 Status;
    EFI_STRING_ID Text;
  };
  static constexpr Report kReports[] = {
      {BROWSER_SUBMIT_FAIL, STR_SAVE_FAILED},         {BROWSER_FORM_NOT_FOUND, STR_FORM_NOT_FOUND},
      {BROWSER_FORM_SUPPRESS, STR_FORM_SUPPRESSED},   {BROWSER_PROTOCOL_NOT_FOUND, STR_DEVICE_PATH_FAIL},
      {BROWSER_SUBMIT_FAIL_NO_SUBMIT_IF, STR_NO_SUBMIT_IF}, {BROWSER_RECONNECT_REQUIRED, STR_RECONNECT_REQUIRED},
      {BROWSER_RECONNECT_FAIL, STR_RECONNECT_FAIL},  {BROWSER_RECONNECT_SAVE_CHANGES, STR_RECONNECT_CONFIRM}};
  const CHAR16 *Message = Form->ReportText;
  for (const Report &Each : kReports) {
    if (Message == nullptr && Each.Status == Form->ReportStatus) {
      Message = EngineText(Each.Text);
    }
  }
  if (Message == nullptr) {
    Message = EngineText(STR_BROWSER_ERROR);
  }
  if (Form->ReportStatus == BROWSER_SUBMIT_FAIL || Form->ReportStatus == BROWSER_SUBMIT_FAIL_NO_SUBMIT_IF) {
    const CHAR16 *Lines[] = {EngineText(STR_EMPTY), Message,
                             EngineText(Form->ReportStatus == BROWSER_SUBMIT_FAIL ? STR_DISCARD_OR_GOTO : STR_DISCARD_OR_CHECK),
                             EngineText(STR_EMPTY)};
    const CHAR16 Other = (EngineText(Form->ReportStatus == BROWSER_SUBMIT_FAIL ? STR_G_KEY : STR_C_KEY)[0]) | 0x20;
    for (;;) {
      EFI_INPUT_KEY Key{};
      CreateDialog(&Key, Lines, 4);
      if ((Key.UnicodeChar | 0x20) == (EngineText(STR_D_KEY)[0] | 0x20)) {
        Input->Action = BROWSER_ACTION_DISCARD;
        return EFI_SUCCESS;
      }
      if ((Key.UnicodeChar | 0x20) == Other) {
        Input->Action = BROWSER_ACTION_GOTO;
        return EFI_SUCCESS;
      }
    }
  }
  ShowMessage(Message);
  Input->Action = BROWSER_ACTION_GOTO;
  return EFI_SUCCESS;
}

}  // namespace

VOID FormvistaRepaintAll() { mClearScreen = true; }

EFI_STATUS EFIAPI RunForm(IN FORM_DISPLAY_FORM_DATA *Form, OUT FORM_DISPLAY_USER_INPUT *Input) {
  if (Form == nullptr || Input == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FormLayout Layout{};
  if (EFI_ERROR(ComputeLayout(Form, &Layout))) {
    return EFI_INVALID_PARAMETER;
  }
  if (Form->ReportStatus != 0) {
    return ReportStatus(Form, Input);
  }
  Menu *Items = static_cast<Menu *>(PoolAllocZero(sizeof(Menu)));
  if (Items == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (EFI_LIST_ENTRY *Link = Form->StatementList.ForwardLink;
       Link != &Form->StatementList && Items->Count < kMaxEntries; Link = Link->ForwardLink) {
    FORM_DISPLAY_STATEMENT *Statement = StatementOf(Link);
    if (Statement != nullptr && Statement->OpCode->OpCode != EFI_IFR_GUID_OP) {
      Items->Entries[Items->Count++] = Statement;
    }
  }
  gST->ConOut->EnableCursor(gST->ConOut, FALSE);
  if (mClearScreen || Layout.Modal) {
    gST->ConOut->SetAttribute(gST->ConOut, ATTR_HIGHLIGHT);
    ClearArea(0, Layout.Right, 0, Layout.Bottom, 0x00);
    mClearScreen = false;
  }
  DrawFrame(Form, Layout);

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
  if (!Found && mRemembered.HiiHandle == Form->HiiHandle && mRemembered.FormId == Form->FormId) {
    for (UINTN Index = 0; Index < Items->Count; ++Index) {
      const UINT8 *Op = reinterpret_cast<const UINT8 *>(Items->Entries[Index]->OpCode);
      const EFI_QUESTION_ID Question = (Op[1] & 0x7F) > 12 ? Read16(Op + 6) : 0;
      if ((mRemembered.Question != 0 && Question == mRemembered.Question) ||
          (mRemembered.Question == 0 && Index == mRemembered.Index)) {
        Highlight = Index;
        Found = true;
        break;
      }
    }
    Top = mRemembered.Top < Items->Count ? mRemembered.Top : 0;
  }
  if (Items->Count > 0 && (!Found || !IsSelectable(Form, Items->Entries[Highlight]))) {
    const INTN First = NextSelectable(Form, *Items, Items->Count - 1, true);
    Highlight = First < 0 ? 0 : UINTN(First);
  }
  UINTN Field = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  for (;;) {
    if (Highlight < Top) {
      Top = Highlight;
    }
    while (Items->Count > 0 && LastVisible(*Items, Top, Layout) < Highlight) {
      ++Top;
    }
    UINTN Row = Layout.MenuTop;
    DrawMenu(Form, Layout, *Items, Top, Highlight, Field, &Row);
    FORM_DISPLAY_STATEMENT *Current = Items->Count == 0 ? nullptr : Items->Entries[Highlight];
    DrawHelp(Form, Layout, Current);
    DrawKeyHelp(Form, Layout, Current);
    mRemembered = {Form->HiiHandle, Form->FormId, 0, Highlight, Top};
    if (Current != nullptr) {
      const UINT8 *Op = reinterpret_cast<const UINT8 *>(Current->OpCode);
      mRemembered.Question = (Op[1] & 0x7F) > 12 ? Read16(Op + 6) : 0;
      Input->ChosenStatement = Current;
    }
    EFI_INPUT_KEY Key{};
    if (WaitForKey(&Key, Form->RefreshEvent) == EFI_TIMEOUT) {
      Input->Action = BROWSER_ACTION_NONE;
      break;
    }
    const bool Selectable = Current != nullptr && IsSelectable(Form, Current);
    const UINT8 Op = Current == nullptr ? 0 : Current->OpCode->OpCode;
    const bool DateTime = Op == EFI_IFR_DATE_OP || Op == EFI_IFR_TIME_OP;
    if (Key.ScanCode == SCAN_UP || Key.ScanCode == SCAN_DOWN) {
      const INTN Next = Items->Count == 0 ? -1 : NextSelectable(Form, *Items, Highlight, Key.ScanCode == SCAN_DOWN);
      Highlight = Next < 0 ? Highlight : UINTN(Next);
      Field = 0;
      continue;
    }
    if (Key.ScanCode == SCAN_PAGE_DOWN || Key.ScanCode == SCAN_PAGE_UP) {
      const UINTN Page = Layout.MenuBottom - Layout.MenuTop;
      UINTN Target = Key.ScanCode == SCAN_PAGE_DOWN ? (Highlight + Page < Items->Count ? Highlight + Page : Items->Count - 1)
                                                     : (Highlight > Page ? Highlight - Page : 0);
      while (Items->Count > 0 && !IsSelectable(Form, Items->Entries[Target]) && Target > 0 && Target + 1 < Items->Count) {
        Target += Key.ScanCode == SCAN_PAGE_DOWN ? 1 : -1;
      }
      if (Items->Count > 0 && IsSelectable(Form, Items->Entries[Target])) {
        Highlight = Target;
        Top = Key.ScanCode == SCAN_PAGE_DOWN ? (Target > Top + Page ? Target - Page + 1 : Top) : Target < Top ? Target : Top;
      }
      continue;
    }
    if (DateTime && (Key.ScanCode == SCAN_RIGHT || Key.ScanCode == SCAN_LEFT)) {
      Field = Key.ScanCode == SCAN_RIGHT ? (Field + 1) % 3 : (Field + 2) % 3;
      continue;
    }
    if (Key.ScanCode == SCAN_ESC) {
      if (Layout.Modal) {
        continue;
      }
      if (IsFrontPage(Form)) {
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
        if (Hot->KeyData->ScanCode == Key.ScanCode) {
          Taken = Confirm(Hot->Action);
          if (Taken) {
            Input->Action = Hot->Action;
            Input->DefaultId = Hot->DefaultId;
          }
          DrawFrame(Form, Layout);
          break;
        }
      }
      if (Taken) {
        break;
      }
      continue;
    }
    if (!Selectable) {
      continue;
    }
    EditContext Edit{Form, Current, &Layout, Row, Field, 0};
    EFI_STATUS Edited = EFI_ABORTED;
    if ((Key.UnicodeChar == u'+' || Key.UnicodeChar == u'-') && (DateTime || Op == EFI_IFR_NUMERIC_OP)) {
      UINT64 Minimum, Maximum, Step = 1;
      bool Signed, Hex;
      UINTN Size;
      if (Op == EFI_IFR_NUMERIC_OP) {
        NumericRange(Current->OpCode, &Minimum, &Maximum, &Step, &Signed, &Hex, &Size);
      }
      if (Step == 0) {
        continue;
      }
      Edit.Step = Key.UnicodeChar == u'+' ? 1 : -1;
      Edited = EditNumber(Edit, &Input->NewValue);
    } else if (Key.UnicodeChar == u' ' && Op == EFI_IFR_CHECKBOX_OP) {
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
          Edited = EFI_SUCCESS;
          break;
        default:
          break;
      }
    } else {
      continue;
    }
    if (Edited == EFI_SUCCESS) {
      Input->ChosenStatement = Current;
      Input->Action = 0;
      break;
    }
    if (Edited != EFI_ABORTED) {
      Status = Edited;
      break;
    }
    DrawFrame(Form, Layout);
  }
  PoolFree(Items);
  return Status;
}
