/*
 * Finds out which statements can be highlighted, gives each entry its number of rows, and paints
 * the visible part of the menu. MeasureEntries fills Menu::Lines and must run before LastVisible,
 * RowOf, DrawEntry and DrawMenu, which all rely on those heights; it has to run again when the
 * layout or the entries change. DrawMenu starts at entry Top, asks LastVisible where to stop and
 * hands each entry to DrawEntry. Measuring and painting break prompts with the same width and line
 * limit, so that the rows reserved match the rows painted.
 */
#include "Menu.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

#include "Display.h"

namespace {

// Link is embedded in the option record, so subtracting its offset gives the record. The list head
// is not part of such a record and must not be passed.
const EFI_IFR_ONE_OF_OPTION *OptionOfLink(EFI_LIST_ENTRY *Link) {
  return reinterpret_cast<QUESTION_OPTION_RECORD *>(reinterpret_cast<UINT8 *>(Link) -
                                                    OFFSET_OF(QUESTION_OPTION_RECORD, Link))
      ->ChoiceOpCode;
}

// Entry rows run from the screen's edge to the help column (a modal form's: the middle two thirds); the arrow
// rows above and below the entries run across the help column too.
UINTN MenuLeft(const FormLayout &Layout) {
  // A modal form on 80 columns uses columns 13 to 66, as a sixth is 13. HelpColumn is used only
  // for other forms, because a modal layout does not set it.
  return Layout.Modal ? Layout.Left + (Layout.Right - Layout.Left) / 6 : Layout.Left;
}
UINTN MenuRight(const FormLayout &Layout) {
  return Layout.Modal ? Layout.Right - (Layout.Right - Layout.Left) / 6 : Layout.HelpColumn;
}
UINTN ArrowRowRight(const FormLayout &Layout) {
  return Layout.HelpWidth == 0 ? MenuRight(Layout) : Layout.Right;
}

// The "<option>" text of an ordered list's element Line, or NULL past its elements.
CHAR16 *ElementText(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_STATEMENT *Statement, UINTN Line) {
  const HII_QUESTION_VALUE &Stored = Statement->StoredValue;
  if (Statement->Options.ForwardLink == &Statement->Options || Stored.Buffer == nullptr) {
    return nullptr;
  }
  const UINT8 Type = OptionOfLink(Statement->Options.ForwardLink)->Type;
  // The types 0 to 3 are integers of 1, 2, 4 and 8 bytes, hence the shift; other types are read as
  // single bytes. The first option's type is taken for the whole list.
  const UINTN Size = UINTN(1) << (Type > 3 ? 0 : Type);
  if ((Line + 1) * Size > Stored.BufferLen) {
    return nullptr;
  }
  // Both numbers start at 0 and receive only Size bytes, so the unused upper bytes are equal and
  // cannot spoil the comparison.
  UINT64 Element = 0;
  CopyMem(&Element, Stored.Buffer + Line * Size, Size);
  for (EFI_LIST_ENTRY *Link = Statement->Options.ForwardLink; Link != &Statement->Options; Link = Link->ForwardLink) {
    UINT64 Number = 0;
    CopyMem(&Number, &OptionOfLink(Link)->Value, Size);
    if (Number == Element) {
      CHAR16 *Name = OptionText(Form, OptionOfLink(Link));
      // The three extra characters are the two brackets and the terminator, which the zeroed
      // allocation supplies. The caller frees the result.
      CHAR16 *Text = static_cast<CHAR16 *>(PoolAllocZero((StrLen(Name) + 3) * sizeof(CHAR16)));
      if (Text != nullptr) {
        Text[0] = u'<';
        CopyMem(Text + 1, Name, StrLen(Name) * sizeof(CHAR16));
        Text[StrLen(Name) + 1] = u'>';
      }
      PoolFree(Name);
      return Text;
    }
  }
  // An element that matches no option has no text either, so NULL does not always mean the end of
  // the list.
  return nullptr;
}

}  // namespace

// The signature tells a statement record from anything else on the list, so callers have to expect
// NULL.
FORM_DISPLAY_STATEMENT *StatementOfLink(EFI_LIST_ENTRY *Link) {
  FORM_DISPLAY_STATEMENT *Record = reinterpret_cast<FORM_DISPLAY_STATEMENT *>(reinterpret_cast<UINT8 *>(Link) -
                                                                              OFFSET_OF(FORM_DISPLAY_STATEMENT, Link));
  return Record->Signature == FORM_DISPLAY_STATEMENT_SIGNATURE ? Record : nullptr;
}

// Statement must not be null, as its op-code is read at once. A form grayed out as a whole has no
// selectable entries, whatever their own attributes say.
bool IsSelectable(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_STATEMENT *Statement) {
  const UINT8 Op = Statement->OpCode->OpCode;
  if (Op == EFI_IFR_SUBTITLE_OP || Op == EFI_IFR_TEXT_OP || Op == EFI_IFR_GUID_OP) {
    return false;
  }
  return (Statement->Attribute & (HII_DISPLAY_GRAYOUT | HII_DISPLAY_LOCK | HII_DISPLAY_READONLY)) == 0 &&
         (Form->Attribute & HII_FORM_GRAYOUT_ALL) == 0;
}

namespace {

bool IsWide(UINT8 Op) {
  return Op == EFI_IFR_SUBTITLE_OP || Op == EFI_IFR_PASSWORD_OP || Op == EFI_IFR_ACTION_OP ||
         Op == EFI_IFR_RESET_BUTTON_OP || Op == EFI_IFR_REF_OP;
}

// Entries without a value column take both columns for their prompt.
UINTN PromptWidthOf(const FormLayout &Layout, UINT8 Op) {
  // On 80 columns a wide prompt gets 27 + 27 - 2 = 52 columns and any other 26, which leaves a
  // blank column before the value.
  return IsWide(Op) ? Layout.PromptWidth + Layout.OptionWidth - 2 : Layout.PromptWidth - 1;
}

// Counts the options, not the stored elements; for a row past the end of the stored buffer
// ElementText returns NULL. The result is at least 1, so that an empty list still has a row.
UINTN ElementCount(FORM_DISPLAY_STATEMENT *Statement) {
  if (Statement->OpCode->OpCode != EFI_IFR_ORDERED_LIST_OP || Statement->StoredValue.Buffer == nullptr) {
    return 1;
  }
  UINTN Count = 0;
  for (EFI_LIST_ENTRY *Link = Statement->Options.ForwardLink; Link != &Statement->Options; Link = Link->ForwardLink) {
    ++Count;
  }
  return Count == 0 ? 1 : Count;
}

// Sizes the line arrays in both MeasureEntries and DrawEntry. Prompt lines beyond it are not
// shown.
constexpr UINTN kMaxPromptLines = 8;

}  // namespace

VOID MeasureEntries(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, Menu &Items) {
  const UINTN Rows = Layout.MenuBottom - Layout.MenuTop;
  for (UINTN Index = 0; Index < Items.Count; ++Index) {
    FORM_DISPLAY_STATEMENT *Statement = Items.Entries[Index];
    CHAR16 *Prompt = LookupFormString(Form, Read16(reinterpret_cast<const UINT8 *>(Statement->OpCode) + 2));
    const CHAR16 *Starts[kMaxPromptLines];
    UINTN Lengths[kMaxPromptLines];
    UINTN Lines =
        BreakLines(Prompt, PromptWidthOf(Layout, Statement->OpCode->OpCode), Starts, Lengths, kMaxPromptLines);
    // Only the number of lines matters here; Starts points into the freed text from now on and
    // must not be used.
    PoolFree(Prompt);
    Lines = Lines > kMaxPromptLines ? kMaxPromptLines : Lines;
    const UINTN Elements = ElementCount(Statement);
    Lines = Elements > Lines ? Elements : Lines;
    // At least one row keeps an empty prompt visible. At most the menu's height lets the entry fit
    // when it is the first one shown. A two-line prompt with five list options takes 5 rows.
    Lines = Lines == 0 ? 1 : Lines > Rows ? Rows : Lines;
    Items.Lines[Index] = UINT8(Lines > 255 ? 255 : Lines);
  }
}

// Entries count only if they fit completely. With rows 4 to 18 free and heights 5, 5, 5 and 1 from
// entry 0, the third ends exactly at MenuBottom and the answer is 2. An empty menu, or a first
// entry that does not fit, gives Top, so callers still have to check Count.
UINTN LastVisible(Menu &Items, UINTN Top, const FormLayout &Layout) {
  UINTN Row = Layout.MenuTop;
  UINTN Index = Top;
  while (Index < Items.Count && Row + Items.Lines[Index] <= Layout.MenuBottom) {
    Row += Items.Lines[Index];
    ++Index;
  }
  return Index == Top ? Top : Index - 1;
}

// An Index at or before Top gives MenuTop, and nothing is checked against MenuBottom, so the entry
// should be known to be visible.
UINTN RowOf(Menu &Items, UINTN Top, UINTN Index, const FormLayout &Layout) {
  UINTN Row = Layout.MenuTop;
  for (UINTN Each = Top; Each < Index && Each < Items.Count; ++Each) {
    Row += Items.Lines[Each];
  }
  return Row;
}

VOID DrawEntry(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, Menu &Items, UINTN Index, UINTN Row,
               bool Highlighted, UINTN Field) {
  FORM_DISPLAY_STATEMENT *Statement = Items.Entries[Index];
  const UINT8 Op = Statement->OpCode->OpCode;
  const bool Grayed = !IsSelectable(Form, Statement) && Op != EFI_IFR_SUBTITLE_OP && Op != EFI_IFR_TEXT_OP;
  const UINTN Attribute = Highlighted                 ? ATTR_HIGHLIGHT
                          : Op == EFI_IFR_SUBTITLE_OP ? ATTR_SUBTITLE
                          : Grayed                    ? ATTR_GRAYED
                                                      : ATTR_MENU;
  CHAR16 *Prompt = LookupFormString(Form, Read16(reinterpret_cast<const UINT8 *>(Statement->OpCode) + 2));
  const CHAR16 *Starts[kMaxPromptLines];
  UINTN Lengths[kMaxPromptLines];
  const UINTN PromptLines = BreakLines(Prompt, PromptWidthOf(Layout, Op), Starts, Lengths, kMaxPromptLines);
  CHAR16 *Value = IsWide(Op) ? nullptr : ValueText(Form, Statement);
  const bool DateTime = Op == EFI_IFR_DATE_OP || Op == EFI_IFR_TIME_OP;
  // A highlighted date or time keeps the normal colour here because just one of its fields is
  // highlighted, further down.
  const UINTN ValueAttribute = Highlighted && !DateTime ? ATTR_HIGHLIGHT : Grayed ? ATTR_GRAYED : ATTR_MENU;
  for (UINTN Line = 0; Line < Items.Lines[Index]; ++Line) {
    RowPainter Painter(Row + Line, MenuLeft(Layout), MenuRight(Layout));
    if (Line == 0 && Op == EFI_IFR_REF_OP) {
      Painter.Put(Layout.PromptColumn - 2, u"\x25BA", 1, ATTR_MENU);
    }
    // Both limits are needed: PromptLines may exceed the size of the arrays, and an entry may have
    // more rows than prompt lines.
    if (Line < PromptLines && Line < kMaxPromptLines) {
      Painter.Put(Layout.PromptColumn, Starts[Line], Lengths[Line], Attribute);
      // Fills the rest of the line so that the highlight has the same width whatever the length of
      // the prompt.
      Painter.Put(Layout.PromptColumn + Lengths[Line], u"", PromptWidthOf(Layout, Op) - Lengths[Line], Attribute);
    } else if (Line == 0) {
      Painter.Put(Layout.PromptColumn, u"", PromptWidthOf(Layout, Op), Attribute);
    }
    if (Line == 0 && Value != nullptr) {
      Painter.Put(Layout.OptionColumn, Value, Layout.OptionWidth - 1, ValueAttribute);
      if (Highlighted && DateTime) {
        // The field being edited: "[MM/DD/YYYY]" or "[HH:MM:SS]".
        const UINTN Start = 1 + 3 * Field;
        const UINTN Width = Op == EFI_IFR_DATE_OP && Field == 2 ? 4 : 2;
        if (StrLen(Value) >= Start + Width) {
          Painter.Put(Layout.OptionColumn + Start, Value + Start, Width, ATTR_HIGHLIGHT);
        }
      }
    } else if (Line > 0 && Op == EFI_IFR_ORDERED_LIST_OP) {
      // Further elements of an ordered list, one a row.
      CHAR16 *Element = ElementText(Form, Statement, Line);
      Painter.Put(Layout.OptionColumn, Element, Layout.OptionWidth - 1, Highlighted ? ATTR_HIGHLIGHT : ATTR_MENU);
      if (Element != nullptr) {
        PoolFree(Element);
      }
    }
    Painter.Flush();
  }
  if (Value != nullptr) {
    PoolFree(Value);
  }
  PoolFree(Prompt);
}

VOID DrawMenu(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, Menu &Items, UINTN Top, UINTN Highlight,
              UINTN Field) {
  const UINTN ArrowColumn = Layout.PromptColumn + Layout.PromptWidth + Layout.OptionWidth - 2;
  const UINTN Last = LastVisible(Items, Top, Layout);
  // The arrow rows are flushed even without an arrow, so that one from an earlier position
  // disappears.
  RowPainter Above(Layout.MenuTop - 1, MenuLeft(Layout), ArrowRowRight(Layout));
  if (Top > 0) {
    Above.Put(ArrowColumn, u"\x2191", 1, ATTR_ARROW);
  }
  Above.Flush();
  UINTN Row = Layout.MenuTop;
  // Count is tested as well because LastVisible returns Top for an empty menu.
  for (UINTN Index = Top; Index <= Last && Index < Items.Count; ++Index) {
    DrawEntry(Form, Layout, Items, Index, Row, Index == Highlight && IsSelectable(Form, Items.Entries[Index]), Field);
    Row += Items.Lines[Index];
  }
  // Clears the rows left under the last entry, where a longer list or a larger entry may have been
  // before.
  for (; Row < Layout.MenuBottom; ++Row) {
    RowPainter Empty(Row, MenuLeft(Layout), MenuRight(Layout));
    Empty.Flush();
  }
  RowPainter Below(Layout.MenuBottom, MenuLeft(Layout), ArrowRowRight(Layout));
  if (Items.Count > 0 && Last + 1 < Items.Count) {
    Below.Put(ArrowColumn, u"\x2193", 1, ATTR_ARROW);
  }
  Below.Flush();
}
