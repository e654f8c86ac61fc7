/*
 * Carries out the editor's commands on the shared mEditFileBuffer. A command asks through the
 * input bar, checks the answer, changes the buffer and then sets the refresh flags or leaves a
 * message in the status bar. A prompt that ends with EFI_NOT_READY drops the command and counts as
 * success, while other errors go back to the caller. Cut and paste share mEditMainEditor.CutLine,
 * a line that belongs to no list while it is kept there.
 */
#include <Internal/ShellPool.h>
#include <Library/SortLib.h>
#include <Protocol/SimpleFileSystem.h>

#include "TextEditor.h"

namespace {

constexpr EFI_STRING_ID kHelpLines[] = {
    STR_EDIT_HELP_HELP,           STR_EDIT_HELP_BLANK,     STR_EDIT_HELP_TITLE,      STR_EDIT_HELP_DIV,
    STR_EDIT_HELP_GO_TO_LINE,     STR_EDIT_HELP_SAVE_FILE, STR_EDIT_HELP_EXIT,       STR_EDIT_HELP_SEARCH,
    STR_EDIT_HELP_SEARCH_REPLACE, STR_EDIT_HELP_CUT_LINE,  STR_EDIT_HELP_PASTE_LINE, STR_EDIT_HELP_OPEN_FILE,
    STR_EDIT_HELP_FILE_TYPE,      STR_EDIT_HELP_BLANK,     STR_EDIT_HELP_EXIT_HELP,  STR_EDIT_HELP_BLANK,
    STR_EDIT_HELP_BLANK,          STR_EDIT_HELP_BLANK,     STR_EDIT_HELP_BLANK,      STR_EDIT_HELP_BLANK,
    STR_EDIT_HELP_BLANK,          STR_EDIT_HELP_BLANK,     STR_EDIT_HELP_DIV,        0,
};

constexpr CONST CHAR16 *kSaveChanges = u"File modified. Save (Yes/No/Cancel) ? ";
constexpr CONST CHAR16 *kFindNext = u"Find Next (Yes/No) ?";

CONST EDITOR_CONSOLE *Console() {
  return &mEditMainEditor.Console;
}

// TRUE means the change must be dropped; the reason is then already in the status bar. Callers ask
// before they touch the text.
BOOLEAN RefuseReadOnly() {
  if (mEditFileBuffer.ReadOnly) {
    EditorStatusBarSetString(u"Read Only File Can Not Be Modified");
  }
  return mEditFileBuffer.ReadOnly;
}

// The answer of the last prompt as a pool copy; NULL without memory.
CHAR16 *TakeAnswer() {
  // The copy outlives the next prompt, which search and replace needs because it asks for two
  // texts in a row.
  return ShellCopyText(EditorInputBarGetString());
}

// The title bar, painted as the buffer is now.
VOID RepaintTitle() {
  const EDITOR_POSITION Screen = Console()->ScreenSize;
  EditorTitleBarRefresh(mEditFileBuffer.FileName, mEditFileBuffer.FileType, mEditFileBuffer.ReadOnly,
                        mEditFileBuffer.FileModified, Screen.Column, Screen.Row, 0, 0);
}

EFI_STATUS SaveUnder(IN CONST CHAR16 *Name) {
  // EditBufferSave returns early for an unmodified buffer under its own name, so the mark is set
  // to make an explicit save write the file. It stays set if the save fails.
  mEditFileBuffer.FileModified = TRUE;
  return EditBufferSave(Name);
}

// Whether an existing file of that name may be overwritten, asking when it may.
EFI_STATUS AskOverwrite(IN CONST CHAR16 *Name, OUT BOOLEAN *Overwrite) {
  *Overwrite = FALSE;
  SHELL_FILE_HANDLE File = nullptr;
  // Overwrite is still FALSE here, so the success returned just ends the command with the message
  // in the status bar.
  if (EFI_ERROR(ShellLibOpenFileByName(Name, &File, EFI_FILE_MODE_READ, 0))) {
    EditorStatusBarSetString(u"Open Failed");
    return EFI_SUCCESS;
  }
  EFI_FILE_INFO *Info = ShellLibGetFileInfo(File);
  ShellLibCloseFile(&File);
  if (Info == nullptr) {
    EditorStatusBarSetString(u"Access Denied");
    return EFI_SUCCESS;
  }
  const BOOLEAN ReadOnly = (Info->Attribute & EFI_FILE_READ_ONLY) != 0;
  PoolFree(Info);
  if (ReadOnly) {
    EditorStatusBarSetString(u"Access Denied - Read Only");
    return EFI_SUCCESS;
  }
  *Overwrite = EditorAskChoice(Console(), u"File exists. Overwrite (Yes/No/Cancel) ? ", u"ync") == u'y';
  return EFI_SUCCESS;
}

// Re-reads the current file after a failed open, so the buffer is what it was.
VOID Reread() {
  CHAR16 *Name = ShellCopyText(mEditFileBuffer.FileName);
  if (Name != nullptr) {
    // The text comes from the volume again and the cursor goes back to the first line. Recover
    // leaves out the "Lines Read" message, so a successful re-read keeps the reason for the failed
    // open in the status bar.
    EditBufferRead(Name, TRUE);
    PoolFree(Name);
  }
}

}  // namespace

EFI_STATUS EditCommandGoToLine() {
  EFI_STATUS Status = EditorAskText(Console(), u"Go To Line: ", 6);
  if (Status == EFI_NOT_READY) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status) || EditorInputBarGetString()[0] == u'\0') {
    return Status;
  }
  const UINTN Row = ShellTextToUintn(EditorInputBarGetString());
  // Rows count from 1: with 20 lines, 20 is accepted while 0 and 21 are refused. The check must
  // come first, because EditBufferMovePosition stores the row without testing that such a line
  // exists.
  if (Row == 0 || Row > mEditFileBuffer.NumLines) {
    EditorStatusBarSetString(u"No Such Line");
    return EFI_SUCCESS;
  }
  EditBufferMovePosition(Row, 1);
  return EFI_SUCCESS;
}

EFI_STATUS EditCommandSaveFile() {
  CHAR16 *Prompt = EditorSavePrompt(mEditFileBuffer.FileName);
  if (Prompt == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = EditorAskText(Console(), Prompt, 100);
  PoolFree(Prompt);
  if (Status == EFI_NOT_READY) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // An empty answer means the current name.
  CHAR16 *Name = EditorInputBarGetString()[0] == u'\0' ? ShellCopyText(mEditFileBuffer.FileName) : TakeAnswer();
  ShellPoolGuard NameGuard{Name};
  if (Name == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (!EditorFileNameIsValid(Name)) {
    EditorStatusBarSetString(u"Invalid File Name");
    return EFI_SUCCESS;
  }
  // "NOTES.TXT" and "notes.txt" count as the same file here. The read-only test is needed at this
  // point because EditBufferSave makes its own only for a name that matches exactly, case
  // included.
  if (CaseInsensitiveStringCompare(&Name, &mEditFileBuffer.FileName) == 0) {
    if (mEditFileBuffer.ReadOnly) {
      EditorStatusBarSetString(u"Access Denied");
      return EFI_SUCCESS;
    }
    return SaveUnder(Name);
  }
  // Only EFI_NOT_FOUND is taken as a new file; any other result goes through AskOverwrite, which
  // opens the file and looks at it.
  if (ShellLibFileExists(Name) == EFI_NOT_FOUND) {
    return SaveUnder(Name);
  }
  BOOLEAN Overwrite = FALSE;
  Status = AskOverwrite(Name, &Overwrite);
  return !EFI_ERROR(Status) && Overwrite ? SaveUnder(Name) : Status;
}

EFI_STATUS EditCommandExit() {
  if (!mEditFileBuffer.FileModified) {
    mEditEditorExit = TRUE;
    return EFI_SUCCESS;
  }
  switch (EditorAskChoice(Console(), kSaveChanges, u"ync")) {
    case u'y': {
      const EFI_STATUS Status = EditBufferSave(mEditFileBuffer.FileName);
      // The editor leaves only after a successful save. For a read-only file EditBufferSave
      // returns EFI_ACCESS_DENIED, so the editor stays open with the changes.
      mEditEditorExit = !EFI_ERROR(Status);
      return Status;
    }
    case u'n':
      mEditEditorExit = TRUE;
      return EFI_SUCCESS;
    // Cancel and an unanswered prompt both keep the editor open.
    default:
      return EFI_SUCCESS;
  }
}

EFI_STATUS EditCommandSearch() {
  EFI_STATUS Status = EditorAskText(Console(), u"Enter Search String: ", 40);
  if (Status == EFI_NOT_READY) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status) || EditorInputBarGetString()[0] == u'\0') {
    return Status;
  }
  CHAR16 *Search = TakeAnswer();
  ShellPoolGuard SearchGuard{Search};
  if (Search == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The first search uses offset 0, so a match right at the cursor counts; later ones pass the
  // length of the match, so that the same match is not found again.
  for (UINTN Offset = 0;; Offset = StrLen(Search)) {
    EditBufferBackup();
    if (EditBufferSearch(Search, Offset) == EFI_NOT_FOUND) {
      EditorStatusBarSetString(u"Search String Not Found");
      return EFI_SUCCESS;
    }
    if (EditorAskChoice(Console(), kFindNext, u"yn") != u'y') {
      return EFI_SUCCESS;
    }
  }
}

EFI_STATUS EditCommandSearchReplace() {
  EFI_STATUS Status = EditorAskText(Console(), u"Enter Search String: ", 40);
  if (Status == EFI_NOT_READY) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status) || EditorInputBarGetString()[0] == u'\0') {
    return Status;
  }
  CHAR16 *Search = TakeAnswer();
  ShellPoolGuard SearchGuard{Search};
  if (Search == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = EditorAskText(Console(), u"Replace With: ", 40);
  if (Status == EFI_NOT_READY) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CHAR16 *Replacement = TakeAnswer();
  ShellPoolGuard ReplacementGuard{Replacement};
  if (Replacement == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  const UINTN SearchLength = StrLen(Search);
  const UINTN ReplacementLength = StrLen(Replacement);
  for (UINTN Offset = 0;;) {
    EditBufferBackup();
    if (EditBufferSearch(Search, Offset) == EFI_NOT_FOUND) {
      EditorStatusBarSetString(u"Search String Not Found");
      return EFI_SUCCESS;
    }
    const CHAR16 Answer = EditorAskChoice(Console(), u"Replace (Yes/No/All/Cancel) ?", u"ynac");
    if (Answer == 0 || Answer == u'c') {
      return EFI_SUCCESS;
    }
    // After a "no" the next search steps over the match that was left as it is.
    Offset = SearchLength;
    if (Answer != u'n') {
      // The read-only test waits until a change is really wanted, so that answering "no" still
      // lets the user walk through the matches of a read-only file.
      if (RefuseReadOnly()) {
        return EFI_SUCCESS;
      }
      if (Answer == u'a') {
        Status = EditBufferReplaceAll(Search, Replacement);
        EditBufferRefresh();
        return Status;
      }
      // This relies on the search having left the cursor on the match. Columns count from 1 and
      // the line's characters from 0, so a match at column 5 starts at index 4.
      if (EFI_ERROR(EditLineReplace(mEditFileBuffer.CurrentLine, mEditFileBuffer.FilePosition.Column - 1, SearchLength,
                                    Replacement))) {
        return EFI_OUT_OF_RESOURCES;
      }
      mEditFileBuffer.FileModified = TRUE;
      mEditOnlyLineNeedRefresh = TRUE;
      RepaintTitle();
      EditBufferRefresh();
      // The next search steps over the inserted text, or replacing "a" by "aa" would find its own
      // result again; here the offset becomes 2.
      Offset = ReplacementLength == 0 ? 1 : ReplacementLength;
    }
    if (EditorAskChoice(Console(), kFindNext, u"yn") != u'y') {
      return EFI_SUCCESS;
    }
  }
}

EFI_STATUS EditCommandCutLine() {
  if (RefuseReadOnly()) {
    // A refused cut also drops the line cut earlier, so a later paste finds nothing.
    if (mEditMainEditor.CutLine != nullptr) {
      EditBufferFreeLine(mEditMainEditor.CutLine);
      mEditMainEditor.CutLine = nullptr;
    }
    return EFI_SUCCESS;
  }
  EDIT_FILE_BUFFER &Buffer = mEditFileBuffer;
  TEXT_EDITOR_LINE *Line = Buffer.CurrentLine;
  // The list is a ring, so the last line is the one whose forward link is the list head.
  const BOOLEAN Last = Line->Link.ForwardLink == Buffer.ListHead;
  if (Last && Line->Size == 0) {
    EditorStatusBarSetString(u"Nothing to Cut");
    return EFI_SUCCESS;
  }
  // The list must not run empty, and the cursor needs a line to stand on, so the last line first
  // gets an empty one after it. Cutting the single line "abc" takes NumLines from 1 to 2 and back
  // to 1.
  if (Last && EditBufferCreateLine() == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  TEXT_EDITOR_LINE *Next = EditLineOf(Line->Link.ForwardLink);
  EditorListUnlink(&Line->Link);
  Buffer.NumLines--;
  Buffer.CurrentLine = Next;
  // The cut line may have been the first one, so the first line is read from the list head again.
  Buffer.Lines = EditLineOf(Buffer.ListHead->ForwardLink);
  const UINTN Row = Buffer.FilePosition.Row;
  Buffer.FilePosition.Column = 1;
  Buffer.DisplayPosition.Column = 1;
  Buffer.LowVisibleRange.Column = 1;
  // The next line has moved up into the cut line's row, so the row stays the same. The row gap is
  // then 0 and CurrentLine remains Next, which must be set before this call.
  EditBufferMovePosition(Row, 1);
  Buffer.FileModified = TRUE;
  mEditNeedRefresh = TRUE;
  mEditOnlyLineNeedRefresh = FALSE;
  if (mEditMainEditor.CutLine != nullptr) {
    EditBufferFreeLine(mEditMainEditor.CutLine);
  }
  // The unlinked line is not freed but now belongs to CutLine; the line held there before was
  // freed just above.
  mEditMainEditor.CutLine = Line;
  return EFI_SUCCESS;
}

EFI_STATUS EditCommandPasteLine() {
  TEXT_EDITOR_LINE *Cut = mEditMainEditor.CutLine;
  if (Cut == nullptr) {
    EditorStatusBarSetString(u"No Line to Paste");
    return EFI_SUCCESS;
  }
  if (RefuseReadOnly()) {
    return EFI_SUCCESS;
  }
  // Pasting links a fresh copy, so the same cut line can be pasted again and again.
  TEXT_EDITOR_LINE *Line = EditBufferNewLine(Cut->Buffer, Cut->Size, Cut->Type);
  if (Line == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EDIT_FILE_BUFFER &Buffer = mEditFileBuffer;
  // The copy goes in front of the current line and takes over its row. Pasting at row 3 of 10
  // gives 11 lines, with the new one at row 3 and the old one at row 4.
  EditorListLinkBefore(&Buffer.CurrentLine->Link, &Line->Link);
  Buffer.NumLines++;
  Buffer.CurrentLine = Line;
  Buffer.Lines = EditLineOf(Buffer.ListHead->ForwardLink);
  EditBufferMovePosition(Buffer.FilePosition.Row, 1);
  Buffer.FileModified = TRUE;
  mEditNeedRefresh = TRUE;
  mEditOnlyLineNeedRefresh = FALSE;
  return EFI_SUCCESS;
}

EFI_STATUS EditCommandOpenFile() {
  if (mEditFileBuffer.FileModified) {
    const CHAR16 Answer = EditorAskChoice(Console(), kSaveChanges, u"ync");
    if (Answer == 0 || Answer == u'c') {
      return EFI_SUCCESS;
    }
    if (Answer == u'y') {
      const EFI_STATUS Status = EditBufferSave(mEditFileBuffer.FileName);
      // A failed save stops the command here, because reading another file would throw away the
      // changes.
      if (EFI_ERROR(Status)) {
        return Status;
      }
      RepaintTitle();
    }
  }
  // An empty answer is asked again; the loop ends with a name, EFI_NOT_READY or an error.
  for (;;) {
    const EFI_STATUS Status = EditorAskText(Console(), u"File Name to Open: ", 100);
    if (Status == EFI_NOT_READY) {
      return EFI_SUCCESS;
    }
    if (EFI_ERROR(Status)) {
      Reread();
      return Status;
    }
    if (EditorInputBarGetString()[0] != u'\0') {
      break;
    }
  }
  CHAR16 *Name = TakeAnswer();
  ShellPoolGuard NameGuard{Name};
  if (Name == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (!EditorFileNameIsValid(Name)) {
    Reread();
    EditorStatusBarSetString(u"Invalid File Name");
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(EditBufferRead(Name, FALSE))) {
    Reread();
    return EFI_LOAD_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EditCommandSwitchFileType() {
  if (RefuseReadOnly()) {
    return EFI_SUCCESS;
  }
  mEditFileBuffer.FileModified = TRUE;
  // The text in memory is UCS-2 either way; the type decides how WriteLines puts it out. A single
  // line "AB" takes 2 bytes as 8-bit text and 6 as UCS-2, mark included.
  mEditFileBuffer.FileType = mEditFileBuffer.FileType == FileTypeUnicode ? FileTypeAscii : FileTypeUnicode;
  return EFI_SUCCESS;
}

EFI_STATUS EditCommandHelp() {
  EditorShowHelp(Console(), kHelpLines);
  EditBufferRestorePosition();
  // The help screen has covered the text, so the whole of it is marked for painting before the
  // refresh.
  mEditNeedRefresh = TRUE;
  mEditOnlyLineNeedRefresh = FALSE;
  return EditBufferRefresh();
}
