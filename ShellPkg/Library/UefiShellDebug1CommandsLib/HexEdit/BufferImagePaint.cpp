/*
 * Paints the hex editor's buffer area and shows the mouse pointer as a cell in swapped colours.
 * HexBufferRefresh reads the shared refresh flags and the first visible row to choose between
 * repainting no line, the cursor's line or the whole area, and then puts pointer and text cursor
 * back. Commands therefore set a flag and leave the drawing to it. Screen positions in the shared
 * state count from 1 and the console counts from 0, hence the subtractions of 1 at the output
 * calls.
 */
#include <Library/UefiBootServicesTableLib.h>

#include "HexEditor.h"

namespace {

constexpr UINTN kHexColumn = 9;  // the first byte's column, counted from 0
constexpr UINTN kHexWidth = 49;  // sixteen "xx " fields and the extra blank after the eighth; then the characters

UINTN ByteColumn(IN UINTN Byte) {  // Byte from 1; the column counted from 0
  // Byte 1 gives 9, byte 8 gives 30 and byte 9 gives 34, the extra blank included. Byte must not
  // be 0, since Byte - 1 would wrap.
  return kHexColumn + 3 * (Byte - 1) + (Byte > 8 ? 1 : 0);
}

UINTN NormalAttribute() {
  return mHexMainEditor.Console.ColorAttributes;
}

UINTN SelectedAttribute() {
  const UINTN A = NormalAttribute();
  // Swaps text and background colour: 0x1F becomes 0xF1. A UEFI background has three bits, so
  // callers mask with 0x7F and 0x71 reaches the console.
  return ((A << 4) & 0xF0) | (A >> 4);
}

VOID PrintRun(IN CONST CHAR16 *Text, IN UINTN From, IN UINTN To, IN UINTN Column, IN UINTN Row, IN UINTN Attribute) {
  // From and To index Text, To excluded, and Column is where Text[0] would stand. An empty run
  // leaves the console's attribute alone.
  if (From >= To) {
    return;
  }
  CHAR16 Run[kHexWidth + 1];
  StrnCopyS(Run, kHexWidth + 1, Text + From, To - From);
  gST->ConOut->SetAttribute(gST->ConOut, Attribute & 0x7F);
  ShellPrintAt(INT32(Column + From), INT32(Row - 1), u"%s", Run);
}

VOID HexDigits(IN UINT8 Byte, OUT CHAR16 *Text) {
  constexpr CHAR16 kDigits[] = u"0123456789abcdef";
  Text[0] = kDigits[Byte >> 4];
  Text[1] = kDigits[Byte & 0x0F];
}

// One buffer line on screen row Row: offset, hex fields (the selected span in the selected colours, up to the
// blank after its last byte) and characters; during a mouse action only the hex fields change.
VOID PrintLine(IN CONST HEX_EDITOR_LINE *Line, IN UINTN Row, IN UINTN FileRow) {
  CHAR16 Hex[kHexWidth + 1];
  for (UINTN Index = 0; Index < kHexWidth; Index++) {
    Hex[Index] = u' ';
  }
  Hex[kHexWidth] = u'\0';
  // Twice the line length, because a percent sign is stored as two characters; a line of 0x25
  // bytes fills it.
  CHAR16 Chars[2 * HEX_LINE_BYTES + 1];
  UINTN CharCount = 0;
  for (UINTN Byte = 1; Byte <= HEX_LINE_BYTES; Byte++) {
    const BOOLEAN Present = Byte <= Line->Size;
    const UINT8 Value = Present ? Line->Buffer[Byte - 1] : 0;
    if (Present) {
      HexDigits(Value, Hex + (ByteColumn(Byte) - kHexColumn));
    }
    const CHAR16 Shown = !Present ? u' ' : (Value >= 0x20 ? CHAR16(Value) : u'.');
    if (Shown == u'%') {
      Chars[CharCount++] = u'^';
    }
    Chars[CharCount++] = Shown;
  }
  Chars[CharCount] = u'\0';
  // With both ends at the full width, the first run below prints the whole line and the other two
  // are empty.
  UINTN From = kHexWidth;
  UINTN To = kHexWidth;
  const UINTN Start = mHexMainEditor.SelectStart;
  const UINTN End = mHexMainEditor.SelectEnd;
  if (Start != 0 && End != 0) {
    const UINTN StartLine = (Start - 1) / HEX_LINE_BYTES + 1;
    const UINTN EndLine = (End - 1) / HEX_LINE_BYTES + 1;
    if (FileRow >= StartLine && FileRow <= EndLine) {
      const UINTN FirstByte = FileRow == StartLine ? (Start - 1) % HEX_LINE_BYTES + 1 : 1;
      const UINTN LastByte = FileRow == EndLine ? (End - 1) % HEX_LINE_BYTES + 1 : HEX_LINE_BYTES;
      From = ByteColumn(FirstByte) - kHexColumn;
      To = ByteColumn(LastByte) - kHexColumn + 2;
    }
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  if (!mHexEditorMouseAction) {
    ConOut->SetAttribute(ConOut, NormalAttribute() & 0x7F);
    ShellPrintAt(0, INT32(Row - 1), u"%8X ", (FileRow - 1) * HEX_LINE_BYTES);
  }
  PrintRun(Hex, 0, From, kHexColumn, Row, NormalAttribute());
  PrintRun(Hex, From, To, kHexColumn, Row, SelectedAttribute());
  PrintRun(Hex, To, kHexWidth, kHexColumn, Row, NormalAttribute());
  ConOut->SetAttribute(ConOut, NormalAttribute());
  if (!mHexEditorMouseAction) {
    ShellPrintAt(INT32(kHexColumn + kHexWidth), INT32(Row - 1), u" %s", Chars);
  }
}

// The cell under a mouse position as it looks without the pointer: the nibble's digit or a blank.
VOID PaintCell(IN CONST EDITOR_POSITION &Cell, IN BOOLEAN Inverted) {
  UINTN Byte = 0;
  const BOOLEAN High = HexBufferColumnToByte(Cell.Column, &Byte);
  CHAR16 Text[2] = {u' ', u'\0'};
  // The cell's file row less the cursor's row, signed because the cell may lie above the cursor:
  // first visible row 5, screen row 2 and cursor row 8 give -3.
  HEX_EDITOR_LINE *Line =
      HexBufferLineAt(INTN(mHexBufferImage.LowVisibleRow + Cell.Row - 2) - INTN(mHexBufferImage.BufferPosition.Row));
  if (Byte != 0 && Line != nullptr && Byte <= Line->Size) {
    const UINT8 Value = Line->Buffer[Byte - 1];
    constexpr CHAR16 kDigits[] = u"0123456789abcdef";
    Text[0] = kDigits[High ? Value >> 4 : Value & 0x0F];
  }
  const BOOLEAN Selected = HexBufferInSelection(Cell.Row, Cell.Column);
  // The pointer reverses whatever the cell has, so over selected text it shows in normal colours
  // and stays visible.
  gST->ConOut->SetAttribute(gST->ConOut, (Selected != Inverted ? SelectedAttribute() : NormalAttribute()) & 0x7F);
  ShellPrintAt(INT32(Cell.Column - 1), INT32(Cell.Row - 1), u"%s", Text);
}

}  // namespace

VOID HexBufferRestorePosition() {
  gST->ConOut->SetCursorPosition(gST->ConOut, mHexBufferImage.DisplayPosition.Column - 1,
                                 mHexBufferImage.DisplayPosition.Row - 1);
}

VOID HexBufferRestoreMousePosition() {
  if (!mHexMainEditor.Console.MouseSupported || !mHexMouseNeedRefresh) {
    return;
  }
  mHexMouseNeedRefresh = FALSE;
  const EDITOR_POSITION New = mHexBufferImage.MousePosition;
  const EDITOR_POSITION Old = mHexBufferImageBackup.MousePosition;
  if (New.Row == Old.Row && New.Column == Old.Column && mHexEditorMouseAction) {
    return;
  }
  // The old cell goes first: when both positions are the same cell, the reverse order would wipe
  // out the pointer.
  PaintCell(Old, FALSE);
  PaintCell(New, TRUE);
  gST->ConOut->SetAttribute(gST->ConOut, NormalAttribute());
}

EFI_STATUS HexBufferRefresh() {
  HEX_BUFFER_IMAGE &Image = mHexBufferImage;
  if (!mHexEditorFirst && !mHexNeedRefresh && !mHexOnlyLineNeedRefresh &&
      Image.LowVisibleRow == mHexBufferImageBackup.LowVisibleRow) {
    HexBufferRestoreMousePosition();
    HexBufferRestorePosition();
    return EFI_SUCCESS;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  const EDITOR_POSITION Screen = mHexMainEditor.Console.ScreenSize;
  ConOut->EnableCursor(ConOut, FALSE);
  // A scroll moves all the lines, so a changed first visible row forces the full repaint even when
  // one line was asked for.
  if (mHexOnlyLineNeedRefresh && !mHexNeedRefresh && !mHexEditorFirst &&
      Image.LowVisibleRow == mHexBufferImageBackup.LowVisibleRow) {
    PrintLine(Image.CurrentLine, Image.DisplayPosition.Row, Image.BufferPosition.Row);
  } else if (Image.Lines != nullptr) {
    HEX_EDITOR_LINE *Line = HexBufferLineAt(INTN(Image.LowVisibleRow) - INTN(Image.BufferPosition.Row));
    // The refresh flags stay set on this return, so the next refresh tries the full repaint again.
    if (Line == nullptr) {
      ConOut->EnableCursor(ConOut, TRUE);
      return EFI_LOAD_ERROR;
    }
    UINTN Row = 2;
    for (EFI_LIST_ENTRY *Link = &Line->Link; Row < Screen.Row && Link != Image.ListHead;
         Row++, Link = Link->ForwardLink) {
      PrintLine(HexLineOf(Link), Row, Image.LowVisibleRow + Row - 2);
    }
    for (; Row < Screen.Row; Row++) {
      EditorBlankRow(Row, Screen.Column, Screen.Row);
    }
  }
  // Comes after the lines, which paint over the pointer's cell.
  HexBufferRestoreMousePosition();
  HexBufferRestorePosition();
  mHexNeedRefresh = FALSE;
  mHexOnlyLineNeedRefresh = FALSE;
  ConOut->EnableCursor(ConOut, TRUE);
  return EFI_SUCCESS;
}
