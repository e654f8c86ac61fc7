/*
 * Backs the editors with three independent helpers: a search for an unused default file name, a
 * syntax check on a typed name, and the blanking of one screen row. Only the name search touches
 * the file system and only the blanking touches the screen; nothing is kept between calls.
 */
#include <Library/PrintLib.h>

#include "UefiShellDebug1CommandsLib.h"

namespace {

// Enough names for any directory a person edits in; a bound, so that a failing lookup cannot spin for ever.
constexpr UINTN kNewFileNames = 10000;
constexpr UINTN kBlankChunk = 199;

BOOLEAN IsForbiddenNameChar(IN CHAR16 Char) {
  if (Char < 0x20) {
    return TRUE;
  }
  for (CHAR16 Forbidden : u"\"*/<>?|") {
    if (Forbidden != u'\0' && Char == Forbidden) {
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

// Tries NewFile0, NewFile1 and so on until a lookup says not found; the caller then owns that pool
// string. NULL means no memory, a lookup that failed in some other way, or every number taken.
CHAR16 *EditorPickNewFileName(IN CONST CHAR16 *Extension) {
  for (UINTN Number = 0; Number < kNewFileNames; Number++) {
    CHAR16 *Name = AppendFormattedString(nullptr, u"NewFile%d.%s", Number, Extension);
    if (Name == nullptr) {
      return nullptr;
    }
    const EFI_STATUS Status = ShellLibFileExists(Name);
    if (Status == EFI_NOT_FOUND) {
      return Name;
    }
    PoolFree(Name);
    if (EFI_ERROR(Status)) {
      return nullptr;
    }
  }
  return nullptr;
}

// Counts back from the end to the last '\' or ':', so "fs0:\a.txt" has a component of 5 and
// "fs0:\" one of 0, which is refused. The character check then covers the whole path.
BOOLEAN EditorFileNameIsValid(IN CONST CHAR16 *Name) {
  const UINTN Length = StrLen(Name);
  UINTN Component = 0;
  while (Component < Length && Name[Length - Component - 1] != u'\\' && Name[Length - Component - 1] != u':') {
    Component++;
  }
  if (Component == 0 || Component > 255) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    if (IsForbiddenNameChar(Name[Index])) {
      return FALSE;
    }
  }
  return TRUE;
}

VOID EditorBlankRow(IN UINTN Row, IN UINTN LastCol, IN UINTN LastRow) {
  if (Row == 0) {
    Row = 1;
  }
  CHAR16 Blanks[kBlankChunk + 1];
  for (UINTN Index = 0; Index < kBlankChunk; Index++) {
    Blanks[Index] = u' ';
  }
  // The last cell of the last row stays unwritten.
  const UINTN End = Row == LastRow ? LastCol - 1 : LastCol;
  // With 400 columns the chunks start at 0, 199 and 398 and hold 199, 199 and 2 blanks.
  for (UINTN Start = 0; Start < End; Start += kBlankChunk) {
    const UINTN Count = End - Start < kBlankChunk ? End - Start : kBlankChunk;
    Blanks[Count] = u'\0';
    ShellPrintAt(INT32(Start), INT32(Row - 1), u"%s", Blanks);
    // The terminator becomes a blank again, so the buffer is whole for the next chunk.
    Blanks[Count] = u' ';
  }
}
