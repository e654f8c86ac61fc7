#include <Internal/ShellPool.h>
#include <Library/UefiBootServicesTableLib.h>

#include "TextEditor.h"

namespace {

BOOLEAN SamePosition(IN CONST EDITOR_POSITION &A, IN CONST EDITOR_POSITION &B) {
  return A.Row == B.Row && A.Column == B.Column;
}

// The file's character under a text cell, or a blank; the current line stays where it is.
CHAR16 CharUnder(IN CONST EDITOR_POSITION &Cell) {
  const EDIT_FILE_BUFFER &Buffer = mEditFileBuffer;
  const INTN Offset = INTN(Buffer.LowVisibleRange.Row + Cell.Row - 2) - INTN(Buffer.FilePosition.Row);
  TEXT_EDITOR_LINE *Line = EditBufferLineAt(Offset);
  const UINTN Column = Buffer.LowVisibleRange.Column + Cell.Column - 1;
  if (Line == nullptr || Column > Line->Size || Line->Buffer[Column - 1] == u'\0') {
    return u' ';
  }
  return Line->Buffer[Column - 1];
}

VOID PaintCell(IN CONST EDITOR_POSITION &Cell) {
  CONST CHAR16 Text[2] = {CharUnder(Cell), u'\0'};
  ShellPrintAt(INT32(Cell.Column - 1), INT32(Cell.Row - 1), Text[0] == u'%' ? u"^%" : u"%s", Text);
}

// One screen row of Line (blanks for none) from the window's first column, every "%" doubled as "^%" so that
// the shell's print shows it as it is, and a NUL of the file shown as a blank so the row is painted whole.
// The characters written to Out (at most twice Columns).
UINTN FormatRow(IN CONST TEXT_EDITOR_LINE *Line OPTIONAL, IN UINTN Columns, OUT CHAR16 *Out) {
  const UINTN First = mEditFileBuffer.LowVisibleRange.Column - 1;
  UINTN Used = 0;
  for (UINTN Index = 0; Index < Columns; Index++) {
    const UINTN At = First + Index;
    const CHAR16 Char = Line != nullptr && At < Line->Size && Line->Buffer[At] != u'\0' ? Line->Buffer[At] : u' ';
    if (Char == u'%') {
      Out[Used++] = u'^';
    }
    Out[Used++] = Char;
  }
  return Used;
}

// The text rows from the window's first line, as one print where they fit the shell's print buffer (each row
// is a whole screen width, so the next one starts where it ends), else row by row.
VOID PaintTextRows(IN TEXT_EDITOR_LINE *Line) {
  const EDITOR_POSITION Screen = mEditMainEditor.Console.ScreenSize;
  const UINTN Rows = Screen.Row - 2;
  const UINTN Room = 2 * Screen.Column * Rows + 1;
  auto *Text = Room * sizeof(CHAR16) <= SHELL_PRINT_BUFFER_BYTES
                   ? static_cast<CHAR16 *>(PoolAlloc(Room * sizeof(CHAR16)))
                   : nullptr;
  UINTN Used = 0;
  for (UINTN Row = 2; Row < Screen.Row; Row++) {
    if (Text != nullptr) {
      Used += FormatRow(Line, Screen.Column, Text + Used);
    } else if (Line != nullptr) {
      EditBufferPrintLine(Line, Row);
    } else {
      EditorBlankRow(Row, Screen.Column, Screen.Row);
    }
    Line = Line != nullptr ? EditBufferLineDown(1, Line) : nullptr;
  }
  if (Text != nullptr) {
    Text[Used] = u'\0';
    ShellPrintAt(0, 1, u"%s", Text);
    PoolFree(Text);
  }
}

}  // namespace

VOID EditBufferPrintLine(IN TEXT_EDITOR_LINE *Line, IN UINTN Row) {
  const UINTN Columns = mEditMainEditor.Console.ScreenSize.Column;
  auto *Escaped = static_cast<CHAR16 *>(PoolAlloc((2 * Columns + 1) * sizeof(CHAR16)));
  if (Escaped != nullptr) {
    Escaped[FormatRow(Line, Columns, Escaped)] = u'\0';
    ShellPrintAt(0, INT32(Row - 1), u"%s", Escaped);
    PoolFree(Escaped);
  }
}

VOID EditBufferRestorePosition() {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  ConOut->SetCursorPosition(ConOut, mEditFileBuffer.DisplayPosition.Column - 1,
                            mEditFileBuffer.DisplayPosition.Row - 1);
}

VOID EditBufferRestoreMousePosition() {
  if (!mEditMainEditor.Console.MouseSupported || !mEditMouseNeedRefresh) {
    return;
  }
  mEditMouseNeedRefresh = FALSE;
  if (SamePosition(mEditFileBuffer.MousePosition, mEditFileBufferBackup.MousePosition) && mEditEditorMouseAction) {
    return;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  const UINTN Normal = mEditMainEditor.Console.ColorAttributes;
  ConOut->SetAttribute(ConOut, Normal);
  PaintCell(mEditFileBufferBackup.MousePosition);
  ConOut->SetAttribute(ConOut, EditorTitleAttribute(Normal));
  PaintCell(mEditFileBuffer.MousePosition);
  ConOut->SetAttribute(ConOut, Normal);
}

EFI_STATUS EditBufferRefresh() {
  EDIT_FILE_BUFFER &Buffer = mEditFileBuffer;
  const BOOLEAN SameWindow = SamePosition(Buffer.LowVisibleRange, mEditFileBufferBackup.LowVisibleRange);
  if (!mEditEditorFirst && !mEditNeedRefresh && !mEditOnlyLineNeedRefresh && SameWindow) {
    EditBufferRestoreMousePosition();
    EditBufferRestorePosition();
    return EFI_SUCCESS;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  const EDITOR_POSITION Screen = mEditMainEditor.Console.ScreenSize;
  ConOut->EnableCursor(ConOut, FALSE);
  if (mEditOnlyLineNeedRefresh && SameWindow && !mEditEditorFirst && !mEditNeedRefresh) {
    EditorBlankRow(Buffer.DisplayPosition.Row, Screen.Column, Screen.Row);
    EditBufferPrintLine(Buffer.CurrentLine, Buffer.DisplayPosition.Row);
  } else {
    if (Buffer.Lines == nullptr) {
      EditBufferRestoreMousePosition();
      EditBufferRestorePosition();
      ConOut->EnableCursor(ConOut, TRUE);
      return EFI_SUCCESS;
    }
    TEXT_EDITOR_LINE *Line = EditBufferLineAt(INTN(Buffer.LowVisibleRange.Row) - INTN(Buffer.FilePosition.Row));
    if (Line == nullptr) {
      ConOut->EnableCursor(ConOut, TRUE);
      return EFI_LOAD_ERROR;
    }
    PaintTextRows(Line);
  }
  EditBufferRestoreMousePosition();
  EditBufferRestorePosition();
  mEditNeedRefresh = FALSE;
  mEditOnlyLineNeedRefresh = FALSE;
  ConOut->EnableCursor(ConOut, TRUE);
  return EFI_SUCCESS;
}
