// A boxed message in the middle of the console, and the display width of text with glyph-width markers.
#include <Library/UefiLib.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

constexpr CHAR16 NarrowMarker = 0xFFF0;
constexpr CHAR16 WideMarker = 0xFFF1;
constexpr CHAR16 TopLeft = 0x250C, TopRight = 0x2510, BottomLeft = 0x2514, BottomRight = 0x2518, Horizontal = 0x2500,
                 Vertical = 0x2502;

// ConsoleStringDisplayWidth counts two units for each narrow column, so halving its result gives
// screen columns: a two-letter narrow string returns 4 there and 2 here.
UINTN Columns(CONST CHAR16 *Line) {
  return ConsoleStringDisplayWidth(Line, FALSE, 0, nullptr) / 2;
}

void PrintAt(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, UINTN Column, UINTN Row, CHAR16 *Text) {
  Out->SetCursorPosition(Out, Column, Row);
  Out->OutputString(Out, Text);
}

// Line must hold MaxLength + 3 characters: the left edge, MaxLength fill characters, the right
// edge and the terminator. The pop-up allocates exactly that and reuses one buffer for every row
// of the box.
void Border(CHAR16 *Line, UINTN MaxLength, CHAR16 Left, CHAR16 Fill, CHAR16 Right) {
  for (UINTN Index = 1; Index <= MaxLength; ++Index) {
    Line[Index] = Fill;
  }
  Line[0] = Left;
  Line[MaxLength + 1] = Right;
  Line[MaxLength + 2] = 0;
}

void ReadOneKey(EFI_INPUT_KEY *Key) {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *In = gST->ConIn;
  for (;;) {
    const EFI_STATUS Status = In->ReadKeyStroke(In, Key);
    if (!EFI_ERROR(Status)) {
      return;
    }
    // With no key pending, block on the input event and then read again, rather than polling the
    // keyboard.
    if (Status == EFI_NOT_READY) {
      UINTN Index = 0;
      gBS->WaitForEvent(1, &In->WaitForKey, &Index);
    }
  }
}

}  // namespace

UINTN EFIAPI ConsoleStringDisplayWidth(IN CONST CHAR16 *String, IN BOOLEAN LimitWidth, IN UINTN MaxWidth,
                                       OUT UINTN *Offset OPTIONAL) {
  if (String == nullptr) {
    return 0;
  }
  UINTN Width = 0;
  UINTN Increment = 1;
  for (UINTN Index = 0; String[Index] != 0; ++Index) {
    // A marker takes no column itself but sets the width of all characters after it until the next
    // marker; text starts out narrow.
    if (String[Index] == NarrowMarker || String[Index] == WideMarker) {
      Increment = String[Index] == NarrowMarker ? 1 : 2;
      continue;
    }
    Width += Increment;
    // Offset receives the index of the first character that no longer fits, so it is also the
    // count of characters, markers included, that do. It stays unwritten when the whole string
    // fits, and the returned width includes the overflowing character.
    if (LimitWidth && Width > MaxWidth) {
      if (Offset != nullptr) {
        *Offset = Index;
      }
      break;
    }
  }
  return Width * 2;
}

// The lines after Key end with a null pointer. The list is walked twice, first to measure and then
// to draw. With a null Key the function returns without waiting, and the box stays on the screen
// either way.
VOID EFIAPI ShowConsolePopUp(IN UINTN Attribute, OUT EFI_INPUT_KEY *Key OPTIONAL, ...) {
  VA_LIST Lines;
  UINTN Count = 0;
  UINTN Widest = 0;
  VA_START(Lines, Key);
  for (CONST CHAR16 *Line = VA_ARG(Lines, CONST CHAR16 *); Line != nullptr; Line = VA_ARG(Lines, CONST CHAR16 *)) {
    ++Count;
    const UINTN Width = Columns(Line);
    Widest = Width > Widest ? Width : Widest;
  }
  VA_END(Lines);
  ASSERT(Count != 0 && Widest != 0);

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = gST->ConOut;
  // Copied by value, because the calls below change the live mode that the end of the function has
  // to restore.
  const EFI_SIMPLE_TEXT_OUTPUT_MODE Saved = *Out->Mode;
  UINTN ScreenColumns = 0;
  UINTN ScreenRows = 0;
  Out->QueryMode(Out, UINTN(Saved.Mode), &ScreenColumns, &ScreenRows);
  Out->EnableCursor(Out, FALSE);
  Out->SetAttribute(Out, Attribute);

  // Two border rows and one spare row are kept back from the text. On an 80 by 25 screen, three
  // lines with a widest of 20 give Left 29 and Top 9: borders on rows 9 and 13, text on rows 10 to
  // 12.
  const UINTN Shown = Count < ScreenRows - 3 ? Count : ScreenRows - 3;
  const UINTN MaxLength = Widest < ScreenColumns - 2 ? Widest : ScreenColumns - 2;
  const UINTN Left = (ScreenColumns - MaxLength - 2) / 2;
  const UINTN Top = (ScreenRows - 3 - Shown) / 2;
  auto *Line = static_cast<CHAR16 *>(PoolAlloc((MaxLength + 3) * sizeof(CHAR16)));
  ASSERT_NOT_NULL(Line);
  if (Line != nullptr) {
    Border(Line, MaxLength, TopLeft, Horizontal, TopRight);
    PrintAt(Out, Left, Top, Line);
    VA_START(Lines, Key);
    for (UINTN Index = 0; Index < Shown; ++Index) {
      auto *Text = const_cast<CHAR16 *>(VA_ARG(Lines, CONST CHAR16 *));
      // Each row is first drawn blank between its sides, then the text is printed over it, centred
      // by half the unused width.
      Border(Line, MaxLength, Vertical, u' ', Vertical);
      PrintAt(Out, Left, Top + 1 + Index, Line);
      const UINTN Width = Columns(Text);
      if (Width <= MaxLength) {
        PrintAt(Out, Left + 1 + (MaxLength - Width) / 2, Top + 1 + Index, Text);
        continue;
      }
      UINTN Fits = 0;
      ConsoleStringDisplayWidth(Text, TRUE, MaxLength, &Fits);
      // With MaxLength 10 and 15 narrow characters, Fits is 10: seven are copied, three dots
      // follow, and the zeroed eleventh element ends the string.
      auto *Cut = static_cast<CHAR16 *>(PoolAllocZero((Fits + 1) * sizeof(CHAR16)));
      ASSERT_NOT_NULL(Cut);
      if (Cut != nullptr && Fits >= 3) {
        CopyMem(Cut, Text, (Fits - 3) * sizeof(CHAR16));
        Cut[Fits - 3] = Cut[Fits - 2] = Cut[Fits - 1] = u'.';
        PrintAt(Out, Left + 1, Top + 1 + Index, Cut);
      }
      if (Cut != nullptr) {
        PoolFree(Cut);
      }
    }
    VA_END(Lines);
    Border(Line, MaxLength, BottomLeft, Horizontal, BottomRight);
    PrintAt(Out, Left, Top + Shown + 1, Line);
    PoolFree(Line);
  }
  Out->EnableCursor(Out, Saved.CursorVisible);
  Out->SetCursorPosition(Out, UINTN(Saved.CursorColumn), UINTN(Saved.CursorRow));
  Out->SetAttribute(Out, UINTN(Saved.Attribute));
  if (Key != nullptr) {
    ReadOneKey(Key);
  }
}
