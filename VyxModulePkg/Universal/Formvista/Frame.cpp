/*
 * Divides the console between title or banner, menu, help column, key-help box and status row,
 * then paints these parts except the menu. ComputeLayout has to succeed first, because the
 * painters take their rows and columns from the FormLayout it fills. DrawFrame comes before
 * DrawKeyHelp, which writes inside the box that DrawFrame draws or clears. Front-page detection
 * walks the op-codes of the form set and then of the form, and decides both the height of the top
 * part and whether banners are read. Nothing is kept between calls, and strings from
 * LookupFormString are freed by the function that asked for them.
 */
#include "Frame.h"

#include <Guid/IfrExtension.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

#include "Display.h"
#include "FormvistaStrings.h"
#include "Menu.h"

namespace {

// The list is circular with HotKeyList as its head, so an empty list gives 0. ComputeLayout sizes
// the footer from this count, and DrawKeyHelp must arrive at the same number for its rows to fit.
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
  // A record that StatementOfLink rejects is skipped and the walk goes on; a false result
  // therefore means that Visit stopped it, never that a record was bad.
  for (EFI_LIST_ENTRY *Link = List->ForwardLink; Link != List; Link = Link->ForwardLink) {
    FORM_DISPLAY_STATEMENT *Statement = StatementOfLink(Link);
    if (Statement != nullptr && !Visit(reinterpret_cast<const UINT8 *>(Statement->OpCode))) {
      return false;
    }
  }
  return true;
}

// The low seven bits of byte 1 are the op-code's length; the top bit is the scope flag. The length
// is tested before the GUID in bytes 2 to 17 and the kind in byte 18 are read, so callers may read
// up to Length bytes once this answers true.
bool IsExtension(const UINT8 *Op, UINT8 Kind, UINTN Length) {
  return Op[0] == EFI_IFR_GUID_OP && (Op[1] & 0x7F) >= Length &&
         CompareMem(Op + 2, &gIfrExtensionGuid, sizeof(EFI_GUID)) == 0 && Op[18] == Kind;
}

// Marks the front page from a form-set op-code naming it (itself or as a class) or a class op-code of 2.
bool MarksFrontPage(const UINT8 *Op) {
  if (Op[0] == EFI_IFR_FORM_SET_OP) {
    // The low two bits of the flags byte give the number of class GUIDs, which follow from byte
    // 23. An op-code too short to hold the flags counts as having none.
    const UINTN Classes = (Op[1] & 0x7F) >= sizeof(EFI_IFR_FORM_SET) ? Op[22] & 3 : 0;
    if (CompareMem(Op + 2, &gFrontPageFormSetGuid, sizeof(EFI_GUID)) == 0) {
      return true;
    }
    // The length must cover each GUID before it is compared: the first needs 39 bytes, the second
    // 55. A count larger than the op-code's length allows just ends the loop early.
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
  // The test is inverted because EachOpCode stops on false: the first mark ends the walk, and its
  // false result then means that a mark was found. The form's own list is walked only if the form
  // set has no mark.
  const auto NotMarked = [](const UINT8 *Op) { return !MarksFrontPage(Op); };
  return !EachOpCode(&Form->FormSetStatementList, NotMarked) || !EachOpCode(&Form->StatementList, NotMarked);
}

namespace {

// Banner texts by line and alignment. A banner counts only once the page is known to be the front page, and
// only within the table: other lines and alignments are ignored.
struct Banner {
  EFI_STRING_ID Texts[IFR_BANNER_LINES][3];
};

// Front stays set once a mark is seen and carries over from the first list to the second, so the
// form set has to be walked before the form. A banner placed ahead of the first mark is dropped.
// Where two banners name the same line and alignment, the later one wins. Cells nobody fills stay
// 0, which DrawFrame takes as no text.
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
    // Answers true even after a match, because later op-codes may hold further banners.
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
  // Two border rows and two text rows, plus a row for each full three hot keys: 2 keys give 4
  // rows, 7 keys give 6.
  const UINTN FooterHeight = 4 + HotKeyCount(Form) / 3;
  SCREEN_AREA Area = {0, Columns, 0, Rows};
  if (Form->ScreenArea != nullptr) {
    Area = *Form->ScreenArea;
    // The right and bottom edges are exclusive, so they may equal the console's size. With no hot
    // keys a given area needs at least 15 rows: from row 0, 0 + 4 + 10 must stay below the bottom.
    // The check comes before any write, so a refused area leaves *Layout as it was.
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
  // A modal form is never treated as a front page, even if its form set is marked as one.
  Layout->FrontPage = !Layout->Modal && IsFrontPage(Form);
  const UINTN Width = Layout->Right - Layout->Left;
  Layout->StatusRow = Layout->Bottom - 1;
  if (Layout->Modal) {
    // A narrower menu in the middle, without frame or help.
    const UINTN Sixth = Width / 6;
    Layout->MenuTop = Layout->Top + 4;
    Layout->MenuBottom = Layout->Bottom - 5;
    // A width of 0 tells DrawHelp and the menu's arrow rows that there is no help column.
    // HelpColumn is not set on this path, so test Modal or HelpWidth before using it.
    Layout->HelpWidth = 0;
    Layout->PromptColumn = Layout->Left + Sixth + 3;
    // On 80 columns a sixth is 13, so prompts start at column 16 and prompt and value get (80 - 26
    // - 6) / 2 = 24 columns each.
    Layout->PromptWidth = (Width - 2 * Sixth - 6) / 2;
    Layout->OptionColumn = Layout->PromptColumn + Layout->PromptWidth;
    Layout->OptionWidth = Layout->PromptWidth;
    return EFI_SUCCESS;
  }
  // On 80 columns the help takes 26 - 3 = 23 columns from column 57, prompts take 27 from column 3
  // and values 27 from column 30.
  Layout->HelpWidth = Width / 3 - 3;
  Layout->HelpColumn = Layout->Right - Layout->HelpWidth;
  Layout->PromptColumn = Layout->Left + 3;
  Layout->PromptWidth = (Width - Layout->HelpWidth - 3) / 2;
  Layout->OptionColumn = Layout->PromptColumn + Layout->PromptWidth;
  // Taken as what is left before the help column, so an odd column goes to the values: at width
  // 100 the prompts get 33 and the values 34.
  Layout->OptionWidth = Layout->HelpColumn - Layout->OptionColumn;
  Layout->MenuTop = Layout->Top + (Layout->FrontPage ? 7 : 4);  // the row above holds the up arrow
  Layout->MenuBottom = Layout->Bottom - FooterHeight - 2;       // the row below the entries holds the down arrow
  return EFI_SUCCESS;
}

VOID DrawFrame(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout) {
  if (Layout.Modal) {
    return;  // a modal form has no frame
  }
  if (Layout.FrontPage) {
    const Banner Lines = ReadBanner(Form);
    const UINTN Width = Layout.Right - Layout.Left;
    for (UINTN Line = 0; Line < IFR_BANNER_LINES; ++Line) {
      RowPainter Row(Layout.Top + Line, Layout.Left, Layout.Right);
      // The whole row is filled before the texts are put over it, so the gaps between them have
      // the banner's colour too.
      Row.Put(Layout.Left, u"", Width, ATTR_BANNER);
      for (UINTN Alignment = 0; Alignment < 3; ++Alignment) {
        if (Lines.Texts[Line][Alignment] == 0) {
          continue;
        }
        CHAR16 *Text = LookupFormString(Form, Lines.Texts[Line][Alignment]);
        // Left texts start one column in, the others at one and two thirds: columns 1, 26 and 53
        // of 80. Alignment sets where a text starts; it is not centred or right-justified there.
        const UINTN Column = Layout.Left + (Alignment == 0 ? 1 : Alignment * Width / 3);
        Row.Put(Column, Text, TextWidth(Text), ATTR_BANNER);
        PoolFree(Text);
      }
      Row.Flush();
    }
    // The front page has no footer box, but the same rows are cleared so that DrawKeyHelp starts
    // from an empty area.
    ClearArea(Layout.Left, Layout.Right, Layout.MenuBottom + 1, Layout.StatusRow, ATTR_FIELD);
  } else {
    DrawBox(Layout.Left, Layout.Right, Layout.Top, Layout.Top + 3, ATTR_TITLE);
    CHAR16 *Title = LookupFormString(Form, Form->TitleId);
    const UINTN Width = TextWidth(Title);
    PrintAt((Layout.Left + Layout.Right - (Width + 1)) / 2, Layout.Top + 1, ATTR_TITLE, Title, Width);
    PoolFree(Title);
    DrawBox(Layout.Left, Layout.Right, Layout.MenuBottom + 1, Layout.StatusRow, ATTR_TITLE);
  }
  RowPainter Status(Layout.StatusRow, Layout.Left, Layout.Right);
  // The status row is blanked on each call, which also removes an input error left there by
  // ShowInputError. That mark starts at the second third and the changed notice at the third,
  // columns 26 and 52 of 80, so they do not overlap.
  Status.Put(Layout.Left, u"", Layout.Right - Layout.Left, 0x00);
  if (Form->SettingChanged) {
    const UINTN Third = (Layout.Right - Layout.Left) / 3;
    const CHAR16 *Changed = LibraryText(LIB_CONFIG_CHANGED);
    Status.Put(Layout.Left + 2 * Third, Changed, TextWidth(Changed), ATTR_CHANGED);
  }
  Status.Flush();
}

namespace {

// Numbering from 1 means that KeyHelpKey never returns 0, not even for a null statement.
enum class KeyHelpKind : UINTN { None = 1, Plain, Selectable, Stepped, DateTime, CheckBox };

KeyHelpKind KindOf(FORM_DISPLAY_STATEMENT *Statement) {
  if (Statement == nullptr) {
    return KeyHelpKind::None;
  }
  switch (Statement->OpCode->OpCode) {
    case EFI_IFR_SUBTITLE_OP:
    case EFI_IFR_TEXT_OP:
      return KeyHelpKind::Plain;
    case EFI_IFR_CHECKBOX_OP:
      return KeyHelpKind::CheckBox;
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
      return KeyHelpKind::DateTime;
    case EFI_IFR_NUMERIC_OP: {
      UINT64 Minimum, Maximum, Step;
      bool Signed, Hex;
      UINTN Size;
      NumericRange(Statement->OpCode, &Minimum, &Maximum, &Step, &Signed, &Hex, &Size);
      // A numeric with a step of 0 cannot be adjusted with '+' and '-', so it gets no adjust hint.
      return Step != 0 ? KeyHelpKind::Stepped : KeyHelpKind::Selectable;
    }
    default:
      return KeyHelpKind::Selectable;
  }
}

// The arrows of a move: up and down, and for dates and times right and left too.
VOID MoveText(bool Sideways, CHAR16 (&Text)[64]) {
  UINTN At = 0;
  Text[At++] = u'\x2191';
  Text[At++] = u'\x2193';
  if (Sideways) {
    Text[At++] = u'\x2192';
    Text[At++] = u'\x2190';
  }
  // The terminator has to be in place before appending, since the append looks for the end of
  // Text. Four arrows, at most 58 characters and the terminator make 63, within the 64 of the
  // array.
  Text[At] = 0;
  StrnAppendS(Text, 64, LibraryText(LIB_MOVE_HIGHLIGHT), 58);
}

}  // namespace

// Covers the bar of an unselected statement only. During editing DrawKeyHelp also looks at the
// op-code itself, so equal keys do not mean equal bars then, and the bar has to be drawn again
// when editing starts or ends.
UINTN KeyHelpKey(FORM_DISPLAY_STATEMENT *Statement) {
  return UINTN(KindOf(Statement));
}

VOID DrawKeyHelp(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, FORM_DISPLAY_STATEMENT *Statement,
                 bool Selected) {
  if (Layout.Modal) {
    return;
  }
  const UINTN Third = (Layout.Right - Layout.Left) / 3;
  const UINTN Col1 = Layout.Left + 2, Col2 = Layout.Left + Third, Col3 = Layout.Left + 2 * Third;
  const UINTN Width1 = Third - 2, Width2 = Third, Width3 = Layout.Right - 1 - Col3;
  const CHAR16 *Esc = Layout.FrontPage ? u"" : LibraryText(LIB_ESC_EXIT);
  const UINT8 Op = Statement == nullptr ? 0 : Statement->OpCode->OpCode;
  const KeyHelpKind Kind = KindOf(Statement);
  CHAR16 Move[64];
  MoveText(Kind == KeyHelpKind::DateTime, Move);
  // Row 1, then the row above it; hot keys fill the rows above that from the right, three a row.
  const CHAR16 *Texts[2][3] = {{u"", u"", Esc}, {u"", u"", u""}};
  bool HotKeys = true;
  // A check box is toggled and not edited in place, so it keeps the unselected texts and the hot
  // keys even when Selected is set.
  if (!Selected || Kind == KeyHelpKind::CheckBox) {
    if (Kind != KeyHelpKind::None) {
      Texts[0][0] = Move;
    }
    if (Kind == KeyHelpKind::CheckBox) {
      Texts[0][1] = LibraryText(LIB_TOGGLE_CHECKBOX);
    } else if (Kind != KeyHelpKind::None && Kind != KeyHelpKind::Plain) {
      Texts[0][1] = LibraryText(LIB_SELECT_ENTRY);
    }
    if (Kind == KeyHelpKind::Stepped || Kind == KeyHelpKind::DateTime) {
      Texts[1][0] = LibraryText(LIB_ADJUST_VALUE);
    }
  } else {
    HotKeys = false;
    Texts[0][2] = u"";
    if (Op != EFI_IFR_REF_OP) {
      Texts[0][1] = LibraryText(LIB_COMPLETE_ENTRY);
      Texts[0][2] = LibraryText(LIB_EXIT_ENTRY);
    }
    if (Op == EFI_IFR_ONE_OF_OP || Op == EFI_IFR_ORDERED_LIST_OP) {
      Texts[0][0] = Move;
    }
    if (Op == EFI_IFR_ORDERED_LIST_OP) {
      Texts[1][0] = LibraryText(LIB_MOVE_UP);
      Texts[1][2] = LibraryText(LIB_MOVE_DOWN);
    }
    if (Op == EFI_IFR_NUMERIC_OP || Op == EFI_IFR_DATE_OP || Op == EFI_IFR_TIME_OP) {
      // Byte 13 follows the 2-byte op-code header and the 11-byte question header; numeric, date
      // and time op-codes all have their flags there.
      const UINT8 Flags = reinterpret_cast<const UINT8 *>(Statement->OpCode)[13];
      const bool Hex =
          Op == EFI_IFR_NUMERIC_OP ? (Flags & EFI_IFR_DISPLAY) == EFI_IFR_DISPLAY_UINT_HEX : (Flags & 0x20) != 0;
      Texts[1][1] = LibraryText(Hex ? LIB_HEX_INPUT : LIB_DECIMAL_INPUT);
    }
  }
  UINTN Keys = 0;
  for (EFI_LIST_ENTRY *Link = Form->HotKeyList.ForwardLink; Link != &Form->HotKeyList; Link = Link->ForwardLink) {
    ++Keys;
  }
  // The lowest row is kept free of hot keys: 7 keys need 1 + 3 = 4 rows, which are the 6 footer
  // rows less the two borders.
  const UINTN Lines = Keys > 3 ? 1 + (Keys + 2) / 3 : 2;
  for (UINTN Line = 0; Line < Lines; ++Line) {
    const UINTN Row = Layout.StatusRow - 2 - Line;
    // Keeps the text below the top border of the footer box.
    if (Row <= Layout.MenuBottom + 1) {
      break;
    }
    RowPainter Painter(Row, Layout.Left + 1, Layout.Right - 1);
    Painter.Put(Layout.Left + 1, u"", Layout.Right - Layout.Left - 2, ATTR_FIELD);
    if (Line < 2) {
      Painter.Put(Col1, Texts[Line][0], Width1, ATTR_FIELD);
      Painter.Put(Col2, Texts[Line][1], Width2, ATTR_FIELD);
      Painter.Put(Col3, Texts[Line][2], Width3, ATTR_FIELD);
    }
    UINTN Index = 0;
    for (EFI_LIST_ENTRY *Link = Form->HotKeyList.ForwardLink; HotKeys && Line >= 1 && Link != &Form->HotKeyList;
         Link = Link->ForwardLink, ++Index) {
      if (Index / 3 != Line - 1) {
        continue;
      }
      const BROWSER_HOT_KEY_RECORD *Key = reinterpret_cast<BROWSER_HOT_KEY_RECORD *>(
          reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(BROWSER_HOT_KEY_RECORD, Link));
      const UINTN Column = Index % 3 == 0 ? Col3 : Index % 3 == 1 ? Col2 : Col1;
      Painter.Put(Column, Key->HelpString, Index % 3 == 0 ? Third - 1 : Index % 3 == 1 ? Width2 : Width1, ATTR_FIELD);
    }
    Painter.Flush();
  }
}

// The id is read only after IsSelectable has ruled out op-codes without the usual statement
// header, where bytes 4 and 5 hold something else. 0 stands for no help.
UINTN HelpKey(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_STATEMENT *Statement) {
  if (Statement == nullptr || !IsSelectable(Form, Statement)) {
    return 0;
  }
  return Read16(reinterpret_cast<const UINT8 *>(Statement->OpCode) + 4);
}

UINTN DrawHelp(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, FORM_DISPLAY_STATEMENT *Statement, UINTN Page) {
  if (Layout.HelpWidth == 0) {
    return 1;
  }
  const UINTN Width = Layout.HelpWidth - 1;
  const EFI_STRING_ID Id = EFI_STRING_ID(HelpKey(Form, Statement));
  CHAR16 *Help = Id == 0 ? nullptr : LookupFormString(Form, Id);
  constexpr UINTN kMaxLines = 256;
  const CHAR16 *Starts[kMaxLines];
  UINTN Lengths[kMaxLines];
  UINTN Count = BreakLines(Help, Width, Starts, Lengths, kMaxLines);
  // BreakLines can count more lines than it was given room for, so the count is cut to what the
  // arrays hold; help beyond 256 lines is not shown.
  Count = Count < kMaxLines ? Count : kMaxLines;
  // Help longer than the column is paged: the first page ends with "More (D/d)", later ones begin with
  // "More (U/u)" and end with "More (D/d)" but for the last.
  const UINTN Rows = Layout.MenuBottom - Layout.MenuTop;
  const UINTN Pages = Count <= Rows || Rows < 3 ? 1 : 1 + (Count - (Rows - 1) + Rows - 3) / (Rows - 2);
  Page = Page < Pages ? Page : Pages - 1;
  const UINTN First = Page == 0 ? 0 : (Rows - 1) + (Page - 1) * (Rows - 2);
  const CHAR16 *Down = EngineText(STR_MORE_DOWN);
  const CHAR16 *Up = EngineText(STR_MORE_UP);
  UINTN Line = First;
  for (UINTN Row = 0; Row < Rows; ++Row) {
    RowPainter Painter(Layout.MenuTop + Row, Layout.HelpColumn, Layout.Right);
    Painter.Put(Layout.HelpColumn, u"", Layout.HelpWidth, ATTR_HELP);
    const bool UpMark = Pages > 1 && Page > 0 && Row == 0;
    const bool DownMark = Pages > 1 && Page + 1 < Pages && Row + 1 == Rows;
    if (UpMark || DownMark) {
      const CHAR16 *Mark = UpMark ? Up : Down;
      Painter.Put(Layout.Right - TextWidth(Mark) - 2, Mark, TextWidth(Mark), ATTR_MORE);
    } else if (Line < Count) {
      Painter.Put(Layout.HelpColumn, Starts[Line], Lengths[Line], ATTR_HELP);
      ++Line;
    }
    Painter.Flush();
  }
  // Starts points into Help, so the text can be freed only after the last row is painted.
  if (Help != nullptr) {
    PoolFree(Help);
  }
  return Pages;
}
