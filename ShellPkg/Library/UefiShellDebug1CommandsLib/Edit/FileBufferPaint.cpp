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

}  // namespace

VOID EditBufferPrintLine(IN TEXT_EDITOR_LINE *Line, IN UINTN Row) {
  const UINTN Columns = mEditMainEditor.Console.ScreenSize.Column;
  // Every character may double as "^%"; a NUL of the file shows as a blank so that the row is painted whole.
  auto *Work = static_cast<CHAR16 *>(PoolAlloc((Columns + 1) * sizeof(CHAR16)));
  auto *Escaped = static_cast<CHAR16 *>(PoolAlloc((2 * Columns + 1) * sizeof(CHAR16)));
  ShellPoolGuard WorkGuard{Work};
  ShellPoolGuard EscapedGuard{Escaped};
  if (Work == nullptr || Escaped == nullptr) {
    return;
  }
  const UINTN First = mEditFileBuffer.LowVisibleRange.Column - 1;
  for (UINTN Index = 0; Index < Columns; Index++) {
    const UINTN At = First + Index;
    Work[Index] = At < Line->Size && Line->Buffer[At] != u'\0' ? Line->Buffer[At] : u' ';
  }
  Work[Columns] = u'\0';
  if (EFI_ERROR(ShellStrCopyReplace(Work, Escaped, (2 * Columns + 1) * sizeof(CHAR16), u"%", u"^%", FALSE))) {
    return;
  }
  ShellPrintAt(0, INT32(Row - 1), u"%s", Escaped);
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
    UINTN Row = 2;
    for (; Row < Screen.Row && Line != nullptr; Row++) {
      EditBufferPrintLine(Line, Row);
      Line = EditBufferLineDown(1, Line);
    }
    for (; Row < Screen.Row; Row++) {
      EditorBlankRow(Row, Screen.Column, Screen.Row);
    }
  }
  EditBufferRestoreMousePosition();
  EditBufferRestorePosition();
  mEditNeedRefresh = FALSE;
  mEditOnlyLineNeedRefresh = FALSE;
  ConOut->EnableCursor(ConOut, TRUE);
  return EFI_SUCCESS;
}
