#include "Frame.h"

#include <Guid/IfrExtension.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

#include "Display.h"
#include "FormvistaStrings.h"
#include "Menu.h"

namespace {

UINT16 Read16(const UINT8 *At) { return UINT16(At[0] | At[1] << 8); }

UINTN HotKeyCount(FORM_DISPLAY_FORM_DATA *Form) {
  UINTN Count = 0;
  for (EFI_LIST_ENTRY *Link = Form->HotKeyList.ForwardLink; Link != &Form->HotKeyList; Link = Link->ForwardLink) {
    ++Count;
  }
  return Count;
}

// The extension op-codes of a list of statements, in order, until Visit answers false.
template <typename Visitor>
bool EachOpCode(EFI_LIST_ENTRY *List, Visitor &&Visit) {
  for (EFI_LIST_ENTRY *Link = List->ForwardLink; Link != List; Link = Link->ForwardLink) {
    FORM_DISPLAY_STATEMENT *Statement = StatementOfLink(Link);
    if (Statement != nullptr && !Visit(reinterpret_cast<const UINT8 *>(Statement->OpCode))) {
      return false;
    }
  }
  return true;
}

bool IsExtension(const UINT8 *Op, UINT8 Kind, UINTN Length) {
  return Op[0] == EFI_IFR_GUID_OP && (Op[1] & 0x7F) >= Length &&
         CompareMem(Op + 2, &gIfrExtensionGuid, sizeof(EFI_GUID)) == 0 && Op[18] == Kind;
}

// Marks the front page from a form-set op-code naming it (itself or as a class) or a class op-code of 2.
bool MarksFrontPage(const UINT8 *Op) {
  if (Op[0] == EFI_IFR_FORM_SET_OP) {
    const UINTN Classes = (Op[1] & 0x7F) >= sizeof(EFI_IFR_FORM_SET) ? Op[22] & 3 : 0;
    if (CompareMem(Op + 2, &gFrontPageFormSetGuid, sizeof(EFI_GUID)) == 0) {
      return true;
    }
    for (UINTN Index = 0; Index < Classes && (Op[1] & 0x7F) >= 23 + 16 * (Index + 1); ++Index) {
      if (CompareMem(Op + 23 + 16 * Index, &gFrontPageFormSetGuid, sizeof(EFI_GUID)) == 0) {
        return true;
      }
    }
    return false;
  }
  return IsExtension(Op, IFR_EXTEND_OP_CLASS, sizeof(IFR_EXTENSION_CLASS)) && Read16(Op + 19) == IFR_CLASS_FRONT_PAGE;
}

}  // namespace

bool IsFrontPage(FORM_DISPLAY_FORM_DATA *Form) {
  const auto NotMarked = [](const UINT8 *Op) { return !MarksFrontPage(Op); };
  return !EachOpCode(&Form->FormSetStatementList, NotMarked) || !EachOpCode(&Form->StatementList, NotMarked);
}

namespace {

// Banner texts by line and alignment. A banner counts only once the page is known to be the front page, and
// only within the table: other lines and alignments are ignored.
struct Banner {
  EFI_STRING_ID Texts[IFR_BANNER_LINES][3];
};

Banner ReadBanner(FORM_DISPLAY_FORM_DATA *Form) {
  Banner Result{};
  bool Front = false;
  const auto Visit = [&](const UINT8 *Op) {
    Front = Front || MarksFrontPage(Op);
    if (Front && IsExtension(Op, IFR_EXTEND_OP_BANNER, sizeof(IFR_EXTENSION_BANNER))) {
      const UINT16 Line = Read16(Op + 21);
      const UINT8 Alignment = Op[23];
      if (Line < IFR_BANNER_LINES && Alignment < 3) {
        Result.Texts[Line][Alignment] = Read16(Op + 19);
      }
    }
    return true;
  };
  EachOpCode(&Form->FormSetStatementList, Visit);
  EachOpCode(&Form->StatementList, Visit);
  return Result;
}

}  // namespace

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
  Layout->FrontPage = !Layout->Modal && IsFrontPage(Form);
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
  Layout->MenuTop = Layout->Top + (Layout->FrontPage ? 7 : 4);  // the row above holds the up arrow
  Layout->MenuBottom = Layout->Bottom - FooterHeight - 2;  // the row below the entries holds the down arrow
  return EFI_SUCCESS;
}

VOID DrawFrame(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout) {
  if (Layout.Modal) {
    DrawBox(Layout.Left + (Layout.Right - Layout.Left) / 6, Layout.Right - (Layout.Right - Layout.Left) / 6,
            Layout.Top + 2, Layout.Bottom - 3, ATTR_MENU);
    return;
  }
  if (Layout.FrontPage) {
    const Banner Lines = ReadBanner(Form);
    const UINTN Width = Layout.Right - Layout.Left;
    for (UINTN Line = 0; Line < IFR_BANNER_LINES; ++Line) {
      RowPainter Row(Layout.Top + Line, Layout.Left, Layout.Right);
      Row.Put(Layout.Left, u"", Width, ATTR_BANNER);
      for (UINTN Alignment = 0; Alignment < 3; ++Alignment) {
        if (Lines.Texts[Line][Alignment] == 0) {
          continue;
        }
        CHAR16 *Text = LookupFormString(Form, Lines.Texts[Line][Alignment]);
        const UINTN Column = Layout.Left + (Alignment == 0 ? 1 : Alignment * Width / 3);
        Row.Put(Column, Text, TextWidth(Text), ATTR_BANNER);
        PoolFree(Text);
      }
      Row.Flush();
    }
    ClearArea(Layout.Left, Layout.Right, Layout.MenuBottom + 1, Layout.StatusRow, ATTR_FIELD);
  } else {
    DrawBox(Layout.Left, Layout.Right, Layout.Top, Layout.Top + 3, ATTR_TITLE);
    CHAR16 *Title = LookupFormString(Form, Form->TitleId);
    const UINTN Width = TextWidth(Title);
    PrintAt((Layout.Left + Layout.Right - (Width + 1)) / 2, Layout.Top + 1, ATTR_TITLE, Title, Width);
    PoolFree(Title);
    DrawBox(Layout.Left, Layout.Right, Layout.MenuBottom + 1, Layout.StatusRow, ATTR_MENU);
  }
  RowPainter Status(Layout.StatusRow, Layout.Left, Layout.Right);
  Status.Put(Layout.Left, u"", Layout.Right - Layout.Left, 0x00);
  if (Form->SettingChanged) {
    const UINTN Third = (Layout.Right - Layout.Left) / 3;
    const CHAR16 *Changed = LibraryText(LIB_CONFIG_CHANGED);
    Status.Put(Layout.Left + 2 * Third, Changed, TextWidth(Changed), ATTR_CHANGED);
  }
  Status.Flush();
}

UINTN KeyHelpKey(FORM_DISPLAY_STATEMENT *Statement) {
  if (Statement == nullptr) {
    return 0;
  }
  const UINT8 Op = Statement->OpCode->OpCode;
  const bool Numeric = Op == EFI_IFR_NUMERIC_OP || Op == EFI_IFR_DATE_OP || Op == EFI_IFR_TIME_OP;
  return 1 + (Op == EFI_IFR_CHECKBOX_OP ? 1 : 0) + (Numeric ? 2 : 0);
}

VOID DrawKeyHelp(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, FORM_DISPLAY_STATEMENT *Statement) {
  if (Layout.Modal) {
    return;
  }
  const UINTN Row1 = Layout.StatusRow - 2;
  const UINTN Row2 = Layout.StatusRow - 3;
  const UINTN Third = (Layout.Right - Layout.Left) / 3;
  const UINTN Col1 = Layout.Left + 2, Col2 = Layout.Left + Third, Col3 = Layout.Left + 2 * Third;
  const UINT8 Op = Statement == nullptr ? 0 : Statement->OpCode->OpCode;
  const bool Numeric = Op == EFI_IFR_NUMERIC_OP || Op == EFI_IFR_DATE_OP || Op == EFI_IFR_TIME_OP;
  CHAR16 Move[64] = u"\x2191\x2193";
  StrnAppendS(Move, 64, LibraryText(LIB_MOVE_HIGHLIGHT), 60);
  RowPainter First(Row1, Layout.Left + 1, Layout.Right - 1);
  First.Put(Col1, Move, Third - 2, ATTR_MENU);
  First.Put(Col2, Op == EFI_IFR_CHECKBOX_OP ? LibraryText(LIB_TOGGLE_CHECKBOX) : LibraryText(LIB_SELECT_ENTRY), Third,
            ATTR_MENU);
  First.Put(Col3, Layout.FrontPage ? u"" : LibraryText(LIB_ESC_EXIT), Layout.Right - Col3 - 1, ATTR_MENU);
  First.Flush();
  // Hot keys fill the rows above from the right, three a row.
  UINTN Keys = 0;
  for (EFI_LIST_ENTRY *Link = Form->HotKeyList.ForwardLink; Link != &Form->HotKeyList; Link = Link->ForwardLink) {
    ++Keys;
  }
  for (UINTN Line = 0; Line == 0 || 3 * Line < Keys; ++Line) {
    RowPainter Row(Row2 - Line, Layout.Left + 1, Layout.Right - 1);
    Row.Put(Col1, Line == 0 && Numeric ? LibraryText(LIB_ADJUST_VALUE) : u"", Third - 2, ATTR_MENU);
    UINTN Index = 0;
    for (EFI_LIST_ENTRY *Link = Form->HotKeyList.ForwardLink; Link != &Form->HotKeyList;
         Link = Link->ForwardLink, ++Index) {
      if (Index / 3 != Line) {
        continue;
      }
      const BROWSER_HOT_KEY_RECORD *Key = reinterpret_cast<BROWSER_HOT_KEY_RECORD *>(
          reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(BROWSER_HOT_KEY_RECORD, Link));
      const UINTN Column = Index % 3 == 0 ? Col3 : Index % 3 == 1 ? Col2 : Col1;
      Row.Put(Column, Key->HelpString, Index % 3 == 0 ? Layout.Right - Col3 - 1 : Third - 2, ATTR_MENU);
    }
    Row.Flush();
  }
}

UINTN HelpKey(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_STATEMENT *Statement) {
  if (Statement == nullptr || !IsSelectable(Form, Statement)) {
    return 0;
  }
  return Read16(reinterpret_cast<const UINT8 *>(Statement->OpCode) + 4);
}

VOID DrawHelp(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, FORM_DISPLAY_STATEMENT *Statement) {
  if (Layout.HelpWidth == 0) {
    return;
  }
  const UINTN Width = Layout.HelpWidth - 1;
  const EFI_STRING_ID Id = EFI_STRING_ID(HelpKey(Form, Statement));
  CHAR16 *Help = Id == 0 ? nullptr : LookupFormString(Form, Id);
  const CHAR16 *At = Help == nullptr ? u"" : Help;
  for (UINTN Row = Layout.MenuTop; Row < Layout.MenuBottom; ++Row) {
    // Lines break at the last space that fits.
    const UINTN Length = StrLen(At);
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
    RowPainter Line(Row, Layout.HelpColumn, Layout.Right);
    Line.Put(Layout.HelpColumn, u"", Layout.HelpWidth, ATTR_HELP);
    Line.Put(Layout.HelpColumn, At, Take, ATTR_HELP);
    Line.Flush();
    At += Take;
    while (*At == u' ') {
      ++At;
    }
  }
  if (Help != nullptr) {
    PoolFree(Help);
  }
}
