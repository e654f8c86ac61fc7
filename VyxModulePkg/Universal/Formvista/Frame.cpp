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

}  // namespace

bool IsFrontPage(FORM_DISPLAY_FORM_DATA *Form) {
  for (EFI_LIST_ENTRY *Link = Form->FormSetStatementList.ForwardLink; Link != &Form->FormSetStatementList;
       Link = Link->ForwardLink) {
    FORM_DISPLAY_STATEMENT *Statement = StatementOfLink(Link);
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
  Layout->MenuTop = Layout->Top + 4;                       // row Top + 3 holds the up arrow
  Layout->MenuBottom = Layout->Bottom - FooterHeight - 2;  // the row below the entries holds the down arrow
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
  PrintAt((Layout.Left + Layout.Right - (Width + 1)) / 2, Layout.Top + 1, ATTR_TITLE, Title, Width);
  PoolFree(Title);
  DrawBox(Layout.Left, Layout.Right, Layout.MenuBottom + 1, Layout.StatusRow, ATTR_MENU);
  RowPainter Status(Layout.StatusRow, Layout.Left, Layout.Right);
  Status.Put(Layout.Left, u"", Layout.Right - Layout.Left, 0x00);
  if (Form->SettingChanged) {
    const UINTN Third = (Layout.Right - Layout.Left) / 3;
    const CHAR16 *Changed = LibraryText(LIB_CONFIG_CHANGED);
    Status.Put(Layout.Left + 2 * Third, Changed, TextWidth(Changed), ATTR_CHANGED);
  }
  Status.Flush();
}

UINTN KeyHelpKey(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_STATEMENT *Statement) {
  if (Statement == nullptr) {
    return 0;
  }
  const UINT8 Op = Statement->OpCode->OpCode;
  const bool Numeric = Op == EFI_IFR_NUMERIC_OP || Op == EFI_IFR_DATE_OP || Op == EFI_IFR_TIME_OP;
  return 1 + (Op == EFI_IFR_CHECKBOX_OP ? 1 : 0) + (Numeric ? 2 : 0) + (IsFrontPage(Form) ? 4 : 0);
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
  First.Put(Col3, IsFrontPage(Form) ? u"" : LibraryText(LIB_ESC_EXIT), Layout.Right - Col3 - 1, ATTR_MENU);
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
