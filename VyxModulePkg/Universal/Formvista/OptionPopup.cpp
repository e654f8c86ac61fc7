// The list box of a one-of's options, and of an ordered list's, whose order '+' and '-' change.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Display.h"
#include "Engine.h"
#include "FormvistaStrings.h"
#include "Frame.h"

// Runs the box until Enter or Esc. EFI_SUCCESS means that NewValue holds the choice or the new
// order. EFI_ABORTED leaves NewValue alone and covers Esc, a question without options, and Enter
// on the option a one-of's box opened with. For an ordered list NewValue->Buffer is a fresh
// allocation that passes to the caller.
EFI_STATUS SelectOption(EditContext &Edit, HII_QUESTION_VALUE *NewValue) {
  FORM_DISPLAY_STATEMENT *Statement = Edit.Statement;
  const bool Ordered = Statement->OpCode->OpCode == EFI_IFR_ORDERED_LIST_OP;
  // A private array of the options: the browser's list stays as it is.
  EFI_IFR_ONE_OF_OPTION *Options[64];
  UINTN Count = 0;
  // The links sit inside the option records, so a record starts at the link's address less the
  // field's offset. Options past the 64th are left out to stay within the array.
  for (EFI_LIST_ENTRY *Link = Statement->Options.ForwardLink; Link != &Statement->Options && Count < 64;
       Link = Link->ForwardLink) {
    Options[Count++] = reinterpret_cast<QUESTION_OPTION_RECORD *>(reinterpret_cast<UINT8 *>(Link) -
                                                                  OFFSET_OF(QUESTION_OPTION_RECORD, Link))
                           ->ChoiceOpCode;
  }
  // Has to come before Options[0] is read for the value size.
  if (Count == 0) {
    return EFI_ABORTED;
  }
  const HII_QUESTION_VALUE &Stored = Statement->StoredValue;
  // Types 0 to 3 are 1, 2, 4 and 8 bytes wide, and other types count as one byte. Type 1, for
  // example, gives 1 << 1 = 2.
  const UINTN Size = UINTN(1) << (Options[0]->Type > 3 ? 0 : Options[0]->Type);
  UINTN Shown = Count;
  if (Ordered) {
    // The stored order; options it does not name follow.
    EFI_IFR_ONE_OF_OPTION *Sorted[64];
    // An option is set to null in Options once it is placed, so a value stored twice places it
    // once and Placed ends equal to Count. Options 1, 2, 3 with stored bytes 3, 1, 0 come out as
    // 3, 1, 2.
    UINTN Placed = 0;
    const UINTN Elements = Stored.Buffer == nullptr ? 0 : Stored.BufferLen / Size;
    for (UINTN Element = 0; Element < Elements; ++Element) {
      UINT64 Value = 0;
      CopyMem(&Value, Stored.Buffer + Element * Size, Size);
      // A zero element ends the stored order, even when the buffer is longer.
      if (Value == 0) {
        break;
      }
      for (UINTN Index = 0; Index < Count; ++Index) {
        UINT64 Option = 0;
        if (Options[Index] == nullptr) {
          continue;
        }
        CopyMem(&Option, &Options[Index]->Value, Size);
        if (Option == Value) {
          Sorted[Placed++] = Options[Index];
          Options[Index] = nullptr;
          break;
        }
      }
    }
    for (UINTN Index = 0; Index < Count; ++Index) {
      if (Options[Index] != nullptr) {
        Sorted[Placed++] = Options[Index];
      }
    }
    CopyMem(Options, Sorted, Count * sizeof(Options[0]));
  }
  UINTN Highlight = 0;
  if (!Ordered) {
    for (UINTN Index = 0; Index < Count; ++Index) {
      // Both start at zero because only Size bytes are copied in; leftover upper bytes would spoil
      // the comparison.
      UINT64 Option = 0, Value = 0;
      CopyMem(&Option, &Options[Index]->Value, Size);
      CopyMem(&Value, &Stored.Value, Size);
      if (Option == Value) {
        Highlight = Index;
      }
    }
  }
  const UINTN Original = Highlight;
  const FormLayout &Layout = *Edit.Layout;
  DrawKeyHelp(Edit.Form, Layout, Statement, true);
  UINTN Width = 0;
  for (UINTN Index = 0; Index < Count; ++Index) {
    CHAR16 *Text = OptionText(Edit.Form, Options[Index]);
    Width = TextWidth(Text) > Width ? TextWidth(Text) : Width;
    PoolFree(Text);
  }
  const UINTN Columns = Layout.Right - Layout.Left;
  // Leaves room for the borders and a margin. With 80 columns and a widest text of 90, 92 > 76
  // gives a width of 74 and a box of 76 columns, starting 2 columns from the left.
  Width = Width + 2 > Columns - 4 ? Columns - 6 : Width + 2;
  const UINTN Rows = Layout.MenuBottom - Layout.MenuTop;
  if (Shown > Rows - 2) {
    Shown = Rows - 2;
  }
  const UINTN Start = Layout.Left + (Columns - Width - 2) / 2;
  const UINTN Top = Layout.MenuTop + (Rows - Shown - 2) / 2;
  UINTN First = 0;
  for (;;) {
    // Scrolls just far enough to keep the highlight in view: with 5 lines shown from 0, moving to
    // option 5 makes First 1.
    if (Highlight < First) {
      First = Highlight;
    } else if (Highlight >= First + Shown) {
      First = Highlight - Shown + 1;
    }
    DrawBox(Start, Start + Width + 2, Top, Top + Shown + 2, ATTR_POPUP);
    if (First > 0) {
      PrintAt(Start + (Width + 2) / 2, Top, ATTR_POPUP, u"\x25B2", 1);
    }
    if (First + Shown < Count) {
      PrintAt(Start + (Width + 2) / 2, Top + Shown + 1, ATTR_POPUP, u"\x25BC", 1);
    }
    for (UINTN Line = 0; Line < Shown; ++Line) {
      CHAR16 *Text = OptionText(Edit.Form, Options[First + Line]);
      PrintAt(Start + 1, Top + 1 + Line, First + Line == Highlight ? ATTR_POPUP_HIGHLIGHT : ATTR_POPUP, Text, Width);
      PoolFree(Text);
    }
    EFI_INPUT_KEY Key{};
    WaitForKey(&Key, nullptr);
    if (Key.ScanCode == SCAN_ESC) {
      return EFI_ABORTED;
    }
    if (Key.ScanCode == SCAN_UP && Highlight > 0) {
      --Highlight;
    } else if (Key.ScanCode == SCAN_DOWN && Highlight + 1 < Count) {
      ++Highlight;
    } else if (Ordered && (Key.UnicodeChar == u'+' || Key.UnicodeChar == u'-')) {
      const bool Up = Key.UnicodeChar == u'+';
      // The first option cannot move up nor the last one down; the highlight travels with the
      // moved option.
      if (Up ? Highlight > 0 : Highlight + 1 < Count) {
        const UINTN Other = Up ? Highlight - 1 : Highlight + 1;
        EFI_IFR_ONE_OF_OPTION *Moved = Options[Highlight];
        Options[Highlight] = Options[Other];
        Options[Other] = Moved;
        Highlight = Other;
      }
    } else if (Key.UnicodeChar == CHAR_ENTER) {
      if (!Ordered) {
        if (Highlight == Original) {
          return EFI_ABORTED;
        }
        *NewValue = Stored;
        // The struct copy also took the browser's buffer pointer, which a one-of's answer must not
        // share.
        NewValue->Buffer = nullptr;
        ZeroMem(&NewValue->Value, sizeof(NewValue->Value));
        CopyMem(&NewValue->Value, &Options[Highlight]->Value, Size);
        return EFI_SUCCESS;
      }
      // The new order, bounded by the browser's buffer.
      NewValue->Type = EFI_IFR_TYPE_BUFFER;
      NewValue->BufferLen = Stored.BufferLen;
      // The extra byte keeps the request above zero when BufferLen is 0.
      NewValue->Buffer = static_cast<UINT8 *>(PoolAllocZero(Stored.BufferLen + 1));
      if (NewValue->Buffer == nullptr) {
        return EFI_OUT_OF_RESOURCES;
      }
      // Only whole elements are written: a 6-byte buffer takes three 2-byte options, and further
      // ones are dropped. Unused space stays zero, which ends the list when it is read back.
      for (UINTN Index = 0; Index < Count && (Index + 1) * Size <= Stored.BufferLen; ++Index) {
        CopyMem(NewValue->Buffer + Index * Size, &Options[Index]->Value, Size);
      }
      return EFI_SUCCESS;
    }
  }
}
