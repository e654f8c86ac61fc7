/*
 * Changes and searches the text held in mEditFileBuffer: characters go in or out at the cursor,
 * lines are split and joined, strings are found and replaced. Cursor columns count from 1, so
 * column C is index C - 1 of Line->Buffer and column Size + 1 is the place after the last
 * character. The EditLine functions alter line records and leave the cursor and flags alone; the
 * EditBuffer functions start from the current line and, where they change text, set the flags that
 * EditBufferRefresh later reads. New storage is obtained before a line is altered, so a failed
 * allocation leaves that line intact.
 */
#include <Library/BaseMemoryLib.h>

#include "TextEditor.h"

namespace {

// Room for at least Wanted characters in Line (TotalSize is always the room the buffer has).
EFI_STATUS GrowLine(IN TEXT_EDITOR_LINE *Line, IN UINTN Wanted) {
  if (Wanted <= Line->TotalSize) {
    return EFI_SUCCESS;
  }
  // TotalSize leaves out the terminator, hence the + 1 in both byte counts: a line with TotalSize
  // 8 has 9 CHAR16 of storage.
  auto *Grown = static_cast<CHAR16 *>(
      PoolRealloc((Line->TotalSize + 1) * sizeof(CHAR16), (Wanted + 1) * sizeof(CHAR16), Line->Buffer));
  if (Grown == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Line->Buffer = Grown;
  Line->TotalSize = Wanted;
  return EFI_SUCCESS;
}

// Unlinks Line (never the current one) and frees it.
VOID DropLine(IN TEXT_EDITOR_LINE *Line) {
  EditorListUnlink(&Line->Link);
  EditBufferFreeLine(Line);
  mEditFileBuffer.NumLines--;
}

// With OnlyLine the cursor's row alone is repainted, but a full repaint already pending in
// mEditNeedRefresh is not cancelled. Changes to the number of lines pass FALSE, since the rows
// below shift too.
VOID MarkChanged(IN BOOLEAN OnlyLine) {
  mEditFileBuffer.FileModified = TRUE;
  mEditOnlyLineNeedRefresh = OnlyLine;
  if (!OnlyLine) {
    mEditNeedRefresh = TRUE;
  }
}

}  // namespace

// Position counts from 1 and must lie in 1..Size. The tail moves down together with its
// terminator: for "abc" and Position 2, two characters ("c" and the NUL) go from index 2 to 1,
// giving "ac".
VOID EditLineDeleteAt(IN TEXT_EDITOR_LINE *Line, IN UINTN Position) {
  CopyMem(Line->Buffer + Position - 1, Line->Buffer + Position, (Line->Size - Position + 1) * sizeof(CHAR16));
  Line->Size--;
}

// Joins Next's text onto Line in a new buffer of exactly the needed size. Line keeps its own
// ending type. Next stays linked with its Size unchanged but without a buffer, so the caller has
// to drop it.
EFI_STATUS EditLineAppend(IN TEXT_EDITOR_LINE *Line, IN TEXT_EDITOR_LINE *Next) {
  const UINTN Size = Line->Size + Next->Size;
  auto *Joined = static_cast<CHAR16 *>(PoolAlloc((Size + 1) * sizeof(CHAR16)));
  // Without memory both lines stay as they were.
  if (Joined == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(Joined, Line->Buffer, Line->Size * sizeof(CHAR16));
  CopyMem(Joined + Line->Size, Next->Buffer, (Next->Size + 1) * sizeof(CHAR16));
  PoolFree(Line->Buffer);
  PoolFree(Next->Buffer);
  Next->Buffer = nullptr;
  Line->Buffer = Joined;
  Line->Size = Size;
  Line->TotalSize = Size;
  return EFI_SUCCESS;
}

EFI_STATUS EditLineReplace(IN TEXT_EDITOR_LINE *Line, IN UINTN Start, IN UINTN Length, IN CONST CHAR16 *Replacement) {
  const UINTN Inserted = StrLen(Replacement);
  const UINTN Size = Line->Size - Length + Inserted;
  if (EFI_ERROR(GrowLine(Line, Size))) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The tail moves before the replacement is written, and Line->Size must still be the old length
  // here. Putting "horse" over "cat" in "a cat" (Start 2, Length 3) moves one character, the
  // terminator, from index 5 to 7.
  CopyMem(Line->Buffer + Start + Inserted, Line->Buffer + Start + Length,
          (Line->Size - Start - Length + 1) * sizeof(CHAR16));
  CopyMem(Line->Buffer + Start, Replacement, Inserted * sizeof(CHAR16));
  Line->Size = Size;
  return EFI_SUCCESS;
}

EFI_STATUS EditBufferInsertChar(IN CHAR16 Char) {
  TEXT_EDITOR_LINE *Line = mEditFileBuffer.CurrentLine;
  const UINTN Column = mEditFileBuffer.FilePosition.Column;
  // Overwrite mode also takes this path past the last character, where there is nothing to
  // overwrite.
  if (mEditFileBuffer.ModeInsert || Column > Line->Size) {
    // Growing by 8 at a time spares a reallocation for each typed character.
    if (Line->Size >= Line->TotalSize && EFI_ERROR(GrowLine(Line, Line->TotalSize + 8))) {
      return EFI_OUT_OF_RESOURCES;
    }
    // Opens a gap at the cursor, terminator included: "abc" at column 2 moves three characters
    // from index 1 to 2. At column Size + 1 the terminator alone moves.
    CopyMem(Line->Buffer + Column, Line->Buffer + Column - 1, (Line->Size - Column + 2) * sizeof(CHAR16));
    Line->Size++;
  }
  Line->Buffer[Column - 1] = Char;
  MarkChanged(TRUE);
  EditBufferScrollRight();
  return EFI_SUCCESS;
}

EFI_STATUS EditBufferBackspace() {
  TEXT_EDITOR_LINE *Line = mEditFileBuffer.CurrentLine;
  const EDITOR_POSITION At = mEditFileBuffer.FilePosition;
  if (At.Column > 1) {
    EditLineDeleteAt(Line, At.Column - 1);
    EditBufferScrollLeft();
    MarkChanged(TRUE);
    return EFI_SUCCESS;
  }
  // At column 1 the line is joined to the one above; on the first line there is none, and the file
  // is not marked as modified.
  TEXT_EDITOR_LINE *Previous = EditBufferLineUp(1, Line);
  if (Previous == nullptr) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(EditLineAppend(Previous, Line))) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The cursor leaves Line before DropLine, which must not get the current line. EditLineAppend
  // left Line->Size as it was, so the old end of Previous can be worked out: "ab" joined with "cd"
  // gives 4 - 2 + 1 = column 3, on the "c".
  EditBufferMovePosition(At.Row - 1, Previous->Size - Line->Size + 1);
  DropLine(Line);
  MarkChanged(FALSE);
  return EFI_SUCCESS;
}

EFI_STATUS EditBufferDelete() {
  // Checked here because HandleScanCode, unlike HandleCharacter, does not test ReadOnly before
  // calling.
  if (mEditFileBuffer.ReadOnly) {
    EditorStatusBarSetString(u"Read Only File Can Not Be Modified");
    return EFI_SUCCESS;
  }
  TEXT_EDITOR_LINE *Line = mEditFileBuffer.CurrentLine;
  const UINTN Column = mEditFileBuffer.FilePosition.Column;
  if (Column <= Line->Size) {
    EditLineDeleteAt(Line, Column);
    MarkChanged(TRUE);
    return EFI_SUCCESS;
  }
  TEXT_EDITOR_LINE *Next = EditBufferLineDown(1, Line);
  if (Next == nullptr) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(EditLineAppend(Line, Next))) {
    return EFI_OUT_OF_RESOURCES;
  }
  DropLine(Next);
  MarkChanged(FALSE);
  return EFI_SUCCESS;
}

EFI_STATUS EditBufferReturn() {
  TEXT_EDITOR_LINE *Line = mEditFileBuffer.CurrentLine;
  const EDITOR_POSITION At = mEditFileBuffer.FilePosition;
  // The tail is copied before Line is cut, so a failure loses nothing. "abcd" at column 3 copies 2
  // characters from index 2, leaving "ab" and "cd"; at column Size + 1 the new line is empty.
  TEXT_EDITOR_LINE *Rest = EditBufferNewLine(Line->Buffer + At.Column - 1, Line->Size - At.Column + 1, NoLineEnding);
  if (Rest == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Line->Buffer[At.Column - 1] = u'\0';
  Line->Size = At.Column - 1;
  // Linking before Line's successor puts Rest directly after Line. This and the new NumLines come
  // before the move, whose target row must exist.
  EditorListLinkBefore(Line->Link.ForwardLink, &Rest->Link);
  mEditFileBuffer.NumLines++;
  MarkChanged(FALSE);
  EditBufferMovePosition(At.Row + 1, 1);
  return EFI_SUCCESS;
}

EFI_STATUS EditBufferSearch(IN CONST CHAR16 *SearchString, IN UINTN Offset) {
  TEXT_EDITOR_LINE *Line = mEditFileBuffer.CurrentLine;
  // Offset 0 includes the character under the cursor, while 1 starts just after it, so a repeated
  // search can step past the match it stands on.
  UINTN Start = mEditFileBuffer.FilePosition.Column - 1 + Offset;
  if (Start > Line->Size) {
    Start = Line->Size;
  }
  // Line records carry no row number, so Row is counted along with the walk down. The search does
  // not wrap to the top, and the cursor stays put when nothing is found.
  UINTN Row = mEditFileBuffer.FilePosition.Row;
  CONST CHAR16 *Found = StrStr(Line->Buffer + Start, SearchString);
  while (Found == nullptr) {
    Line = EditBufferLineDown(1, Line);
    if (Line == nullptr) {
      return EFI_NOT_FOUND;
    }
    Row++;
    Found = StrStr(Line->Buffer, SearchString);
  }
  EditBufferMovePosition(Row, UINTN(Found - Line->Buffer) + 1);
  EditBufferRefresh();
  return EFI_SUCCESS;
}

EFI_STATUS EditBufferReplaceAll(IN CONST CHAR16 *SearchString, IN CONST CHAR16 *Replacement) {
  const UINTN SearchLength = StrLen(SearchString);
  const UINTN ReplacementLength = StrLen(Replacement);
  TEXT_EDITOR_LINE *Line = mEditFileBuffer.CurrentLine;
  UINTN Start = mEditFileBuffer.FilePosition.Column - 1;
  if (Start > Line->Size) {
    Start = Line->Size;
  }
  for (; Line != nullptr; Line = EditBufferLineDown(1, Line), Start = 0) {
    for (CONST CHAR16 *Found = StrStr(Line->Buffer + Start, SearchString); Found != nullptr;
         Found = StrStr(Line->Buffer + Start, SearchString)) {
      // Kept as an index because EditLineReplace may move the buffer that Found points into.
      const UINTN At = UINTN(Found - Line->Buffer);
      if (EFI_ERROR(EditLineReplace(Line, At, SearchLength, Replacement))) {
        return EFI_OUT_OF_RESOURCES;
      }
      // Going on after the inserted text lets the loop end even if Replacement contains
      // SearchString: "a" to "aa" in "aXa" matches at 0, resumes at 2, matches at 3 and resumes at
      // 5, the end. Matches start at or after the cursor, so its column remains within the line.
      Start = At + ReplacementLength;
    }
  }
  mEditFileBuffer.FileModified = TRUE;
  mEditNeedRefresh = TRUE;
  return EFI_SUCCESS;
}
