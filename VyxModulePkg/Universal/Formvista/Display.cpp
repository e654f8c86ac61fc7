/*
 * Paints on the text console through ConOut and reads keys from ConIn. PrintAt writes single
 * strings, RowPainter collects a row until Flush, and DrawBox draws borders; all three leave out
 * the console's bottom right cell. Left and top bounds are inclusive, right and bottom ones
 * exclusive. Attribute and cursor position belong to the console, not to a caller, so each output
 * sets them first. Dialogs do not save the cells they cover, so the caller has to repaint those.
 */
#include "Display.h"

#include <Library/BaseLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "FormvistaStrings.h"

namespace {

// Restores the attribute and cursor visibility a dialog changed.
class ConsoleState {
 public:
  // Both values are read before the body hides the cursor; otherwise the destructor would restore
  // the hidden state.
  ConsoleState() : mAttribute(UINTN(gST->ConOut->Mode->Attribute)), mVisible(gST->ConOut->Mode->CursorVisible) {
    gST->ConOut->EnableCursor(gST->ConOut, FALSE);
  }
  ~ConsoleState() {
    gST->ConOut->SetAttribute(gST->ConOut, mAttribute);
    gST->ConOut->EnableCursor(gST->ConOut, mVisible);
  }

 private:
  UINTN mAttribute;
  BOOLEAN mVisible;
};

}  // namespace

UINTN ConsoleColumns() {
  // 80 by 25 is the answer if the query leaves its outputs unwritten.
  UINTN Columns = 80;
  UINTN Rows = 25;
  gST->ConOut->QueryMode(gST->ConOut, UINTN(gST->ConOut->Mode->Mode), &Columns, &Rows);
  return Columns;
}
UINTN ConsoleRows() {
  UINTN Columns = 80;
  UINTN Rows = 25;
  gST->ConOut->QueryMode(gST->ConOut, UINTN(gST->ConOut->Mode->Mode), &Columns, &Rows);
  return Rows;
}

UINTN TextWidth(const CHAR16 *Text) {
  return Text == nullptr ? 0 : StrLen(Text);
}

VOID PrintAt(UINTN Column, UINTN Row, UINTN Attribute, const CHAR16 *Text, UINTN Width) {
  CHAR16 Line[256];
  // At most 255 characters fit, as the last element is kept for the terminator.
  if (Width >= sizeof(Line) / sizeof(Line[0])) {
    Width = sizeof(Line) / sizeof(Line[0]) - 1;
  }
  UINTN Index = 0;
  for (; Text != nullptr && Text[Index] != 0 && Index < Width; ++Index) {
    Line[Index] = Text[Index] == u'\n' || Text[Index] == u'\r' ? u' ' : Text[Index];
  }
  for (; Index < Width; ++Index) {
    Line[Index] = u' ';
  }
  // The console scrolls when its last cell is written: that cell is left as it is.
  if (Row + 1 >= ConsoleRows() && Column + Width >= ConsoleColumns()) {
    // On an 80 by 25 console, 10 columns from column 70 of row 24 would reach the last cell, so
    // Width becomes 80 - 1 - 70 = 9. From column 79 nothing is left to write.
    Width = Column + 1 < ConsoleColumns() ? ConsoleColumns() - 1 - Column : 0;
  }
  Line[Width] = 0;
  if (Width == 0) {
    return;
  }
  gST->ConOut->SetAttribute(gST->ConOut, Attribute);
  gST->ConOut->SetCursorPosition(gST->ConOut, Column, Row);
  gST->ConOut->OutputString(gST->ConOut, Line);
}

RowPainter::RowPainter(UINTN Row, UINTN Left, UINTN Right) : mRow(Row), mLeft(Left), mWidth(0) {
  mWidth = Right > Left ? Right - Left : 0;
  if (mWidth > kMaxWidth) {
    mWidth = kMaxWidth;
  }
  // The console scrolls when its last cell is written: that cell is left as it is.
  if (Row + 1 >= ConsoleRows() && Left + mWidth >= ConsoleColumns() && mWidth > 0) {
    --mWidth;
  }
  // Cells that no Put reaches are still written by Flush, as blanks in the menu attribute.
  for (UINTN Index = 0; Index < mWidth; ++Index) {
    mText[Index] = u' ';
    mAttribute[Index] = UINT8(ATTR_MENU);
  }
}

// Column is a console column, not an offset into the row, and cells outside the row are dropped.
// Later calls overwrite earlier ones, which lets FourLinePopup lay a text over a padded field.
VOID RowPainter::Put(UINTN Column, const CHAR16 *Text, UINTN Width, UINTN Attribute) {
  bool Ended = Text == nullptr;
  for (UINTN Index = 0; Index < Width; ++Index) {
    const UINTN Cell = Column + Index;
    if (Cell < mLeft || Cell - mLeft >= mWidth) {
      continue;
    }
    Ended = Ended || Text[Index] == 0;
    const CHAR16 Character = Ended ? u' ' : Text[Index];
    mText[Cell - mLeft] = Character == u'\n' || Character == u'\r' ? u' ' : Character;
    mAttribute[Cell - mLeft] = UINT8(Attribute);
  }
}

VOID RowPainter::Flush() {
  if (mWidth == 0) {
    return;
  }
  gST->ConOut->SetCursorPosition(gST->ConOut, mLeft, mRow);
  UINTN Start = 0;
  while (Start < mWidth) {
    UINTN End = Start;
    while (End < mWidth && mAttribute[End] == mAttribute[Start]) {
      ++End;
    }
    // Each run is ended in place by a NUL over the first cell of the next run, which is put back
    // afterwards. For the final run End equals mWidth, up to 256, hence the extra element in
    // mText. The cursor is set just once because output advances it.
    const CHAR16 Saved = mText[End];
    mText[End] = 0;
    gST->ConOut->SetAttribute(gST->ConOut, mAttribute[Start]);
    gST->ConOut->OutputString(gST->ConOut, mText + Start);
    mText[End] = Saved;
    Start = End;
  }
}

UINTN BreakLines(const CHAR16 *Text, UINTN Width, const CHAR16 **Starts, UINTN *Lengths, UINTN Max) {
  UINTN Count = 0;
  const CHAR16 *At = Text == nullptr ? u"" : Text;
  while (*At != 0 && Width > 0) {
    UINTN Take = 0;
    UINTN LastSpace = 0;
    while (At[Take] != 0 && At[Take] != u'\n' && At[Take] != u'\r' && Take < Width) {
      if (At[Take] == u' ' && Take > 0) {
        LastSpace = Take;
      }
      ++Take;
    }
    UINTN Next = Take;
    // "hello world" in 8 columns stops at the "r" with LastSpace 5: the line is "hello", and Next
    // 6 drops the space so that "world" starts the next one.
    if (At[Take] != 0 && At[Take] != u'\n' && At[Take] != u'\r' && LastSpace > 0) {
      Take = LastSpace;
      Next = LastSpace + 1;
    }
    // Lines beyond Max are still counted but not stored, so a caller can measure a text with Max
    // 0.
    if (Count < Max) {
      Starts[Count] = At;
      Lengths[Count] = Take;
    }
    ++Count;
    At += Next;
    if (*At == u'\r' || *At == u'\n') {
      const CHAR16 First = *At++;
      // Only two different characters form a pair. "a\n\nb" therefore gives three lines, of
      // lengths 1, 0 and 1.
      if ((*At == u'\r' || *At == u'\n') && *At != First) {
        ++At;
      }
    }
  }
  return Count;
}

VOID ClearArea(UINTN Left, UINTN Right, UINTN Top, UINTN Bottom, UINTN Attribute) {
  for (UINTN Row = Top; Row < Bottom; ++Row) {
    PrintAt(Left, Row, Attribute, u"", Right - Left);
  }
}

VOID DrawBox(UINTN Left, UINTN Right, UINTN Top, UINTN Bottom, UINTN Attribute) {
  CHAR16 Line[256];
  const UINTN Width = Right - Left;
  // A box needs two columns and two rows for its borders; anything smaller, or too wide for Line,
  // is not drawn.
  if (Width < 2 || Width >= sizeof(Line) / sizeof(Line[0]) || Bottom - Top < 2) {
    return;
  }
  for (UINTN Row = Top; Row < Bottom; ++Row) {
    const bool First = Row == Top;
    const bool Last = Row + 1 == Bottom;
    Line[0] = First ? u'\x250C' : Last ? u'\x2514' : u'\x2502';
    for (UINTN Index = 1; Index + 1 < Width; ++Index) {
      Line[Index] = First || Last ? u'\x2500' : u' ';
    }
    Line[Width - 1] = First ? u'\x2510' : Last ? u'\x2518' : u'\x2502';
    // At the console's last cell the terminator replaces the right corner, so that writing it
    // cannot scroll the screen.
    Line[Row + 1 >= ConsoleRows() && Right >= ConsoleColumns() ? Width - 1 : Width] = 0;
    gST->ConOut->SetAttribute(gST->ConOut, Attribute);
    gST->ConOut->SetCursorPosition(gST->ConOut, Left, Row);
    gST->ConOut->OutputString(gST->ConOut, Line);
  }
}

EFI_STATUS WaitForKey(EFI_INPUT_KEY *Key, EFI_EVENT Other) {
  for (;;) {
    const EFI_STATUS Status = gST->ConIn->ReadKeyStroke(gST->ConIn, Key);
    if (!EFI_ERROR(Status)) {
      return EFI_SUCCESS;
    }
    if (Status != EFI_NOT_READY) {
      continue;
    }
    EFI_EVENT Events[2] = {gST->ConIn->WaitForKey, Other};
    UINTN Index = 0;
    // Without a second event just the first entry is waited on, so Index 1 can only mean that
    // Other fired. A signalled key goes round the loop to be read.
    gBS->WaitForEvent(Other == nullptr ? 1 : 2, Events, &Index);
    if (Index == 1) {
      return EFI_TIMEOUT;
    }
  }
}

VOID CreateDialog(EFI_INPUT_KEY *Key, const CHAR16 *const *Lines, UINTN Count) {
  ConsoleState Saved;
  const UINTN Columns = ConsoleColumns();
  const UINTN Rows = ConsoleRows();
  // The box is one column wider than the widest line inside its borders, centred.
  UINTN Largest = 0;
  for (UINTN Index = 0; Index < Count; ++Index) {
    const UINTN Width = TextWidth(Lines[Index]) + 1;
    Largest = Width > Largest ? Width : Largest;
  }
  if (Largest + 2 > Columns) {
    Largest = Columns - 2;
  }
  const UINTN Start = (Columns - Largest) / 2;
  // Four lines, the widest of 20 characters, on 80 by 25: Largest is 21 and Start 29, so the box
  // covers columns 29 to 50 with 20 inside. Top is 10 - 2 = 8, and the texts stand on rows 9 to
  // 12.
  const UINTN Top = Rows > Count + 4 ? (Rows - Count) / 2 - 2 : 0;
  DrawBox(Start, Start + Largest + 1, Top, Top + Count + 2, ATTR_DIALOG);
  for (UINTN Index = 0; Index < Count; ++Index) {
    const UINTN Width = TextWidth(Lines[Index]) > Largest - 1 ? Largest - 1 : TextWidth(Lines[Index]);
    PrintAt(Start + 1 + (Largest - 1 - Width) / 2, Top + 1 + Index, ATTR_DIALOG, Lines[Index], Width);
  }
  if (Key != nullptr) {
    WaitForKey(Key, nullptr);
  }
}

VOID FourLinePopup(UINTN Left, UINTN Right, UINTN Top, UINTN Bottom, UINTN Width, const CHAR16 *const (&Lines)[4],
                   UINTN *FirstRow, UINTN *Start) {
  const UINTN W = Right - Left;
  // The width is cut so that the frame stays within the area. With 0 to 80 and Width 30, *Start is
  // 24, the border is drawn from column 25 and the cells inside begin at 26. Callers placing a
  // cursor must count from *Start in this way.
  Width = W < Width + 2 ? W - 2 : Width;
  *Start = Left + (W - 2 - Width) / 2;
  *FirstRow = Top + (Bottom - 6 - Top) / 2;
  DrawBox(*Start + 1, *Start + Width + 2, *FirstRow - 1, *FirstRow + 5, ATTR_DIALOG);
  for (UINTN Index = 0; Index < 4; ++Index) {
    RowPainter Row(*FirstRow + Index, *Start + 2, *Start + Width + 1);
    // The row is first blanked in the line's attribute, then the text is laid over it. The first
    // character is read without a test, so no line may be NULL; an empty one is fine.
    Row.Put(*Start + 2, u"", Width, Lines[Index][0] == u' ' ? ATTR_FIELD : ATTR_DIALOG);
    const UINTN Length = TextWidth(Lines[Index]);
    if (Length != 0) {
      Row.Put(Left + 1 + (W - (Length + 1)) / 2, Lines[Index], Length,
              Lines[Index][0] == u' ' ? ATTR_FIELD : ATTR_DIALOG);
    }
    Row.Flush();
  }
}

VOID ShowMessage(const CHAR16 *Message) {
  const CHAR16 *Lines[] = {EngineText(STR_EMPTY), Message, EngineText(STR_PRESS_ENTER), EngineText(STR_EMPTY)};
  EFI_INPUT_KEY Key{};
  // Any other key draws the dialog again and waits once more.
  do {
    CreateDialog(&Key, Lines, 4);
  } while (Key.UnicodeChar != CHAR_ENTER);
}
