/*
 * Carries out the hex editor's commands: exit, go to offset, save, select, cut, paste, open and
 * help. They ask through the input bar, change the shared buffer, clipboard or selection, and set
 * refresh flags for the painting code to act on. The open commands share one path: offer to save,
 * ask for the source, switch the buffer type, read, and on a failed read load the previous source
 * again. A cancelled question returns EFI_SUCCESS, so that backing out is not treated as an error.
 */
#include <Internal/ShellPool.h>
#include <Library/SortLib.h>
#include <Protocol/SimpleFileSystem.h>

#include "HexEditor.h"

namespace {

// The 0 entry ends the list, so new help lines go before it.
constexpr EFI_STRING_ID kHelpLines[] = {
    STR_HEXEDIT_HELP_HELP,
    STR_HEXEDIT_HELP_BLANK,
    STR_HEXEDIT_HELP_TITLE,
    STR_HEXEDIT_HELP_DIV,
    STR_HEXEDIT_HELP_GO_TO_OFFSET,
    STR_HEXEDIT_HELP_SAVE_BUFFER,
    STR_HEXEDIT_HELP_EXIT,
    STR_HEXEDIT_HELP_SELECT_START,
    STR_HEXEDIT_HELP_SELECT_END,
    STR_HEXEDIT_HELP_CUT,
    STR_HEXEDIT_HELP_PASTE,
    STR_HEXEDIT_HELP_OPEN_FILE,
    STR_HEXEDIT_HELP_OPEN_DISK,
    STR_HEXEDIT_HELP_OPEN_MEMORY,
    STR_HEXEDIT_HELP_BLANK,
    STR_HEXEDIT_HELP_EXIT_HELP,
    STR_HEXEDIT_HELP_BLANK,
    STR_HEXEDIT_HELP_BLANK,
    STR_HEXEDIT_HELP_BLANK,
    STR_HEXEDIT_HELP_BLANK,
    STR_HEXEDIT_HELP_BLANK,
    STR_HEXEDIT_HELP_BLANK,
    STR_HEXEDIT_HELP_BLANK,
    STR_HEXEDIT_HELP_DIV,
    0,
};

CONST EDITOR_CONSOLE *Console() {
  return &mHexMainEditor.Console;
}

EFI_STATUS SaveCurrent() {
  // Passes the details of all three kinds of source; the buffer type at the end says which of them
  // applies.
  return HexBufferSave(mHexFileImage.FileName, mHexDiskImage.Name, mHexDiskImage.Offset, mHexDiskImage.Size,
                       mHexMemImage.Offset, mHexMemImage.Size, mHexBufferImage.BufferType);
}

// The buffer read again from its source, after another source failed to open.
VOID Reread(IN EDIT_FILE_TYPE Type) {
  // Type is the kind of source from before the failed open, as BufferType may already name the new
  // one. The final TRUE asks for a recovering read.
  HexBufferRead(mHexFileImage.FileName, mHexDiskImage.Name, mHexDiskImage.Offset, mHexDiskImage.Size,
                mHexMemImage.Offset, mHexMemImage.Size, Type, TRUE);
}

VOID RepaintTitleUnmodified() {
  const EDITOR_POSITION Screen = Console()->ScreenSize;
  const EDIT_FILE_TYPE Type = mHexBufferImage.BufferType;
  CONST CHAR16 *Name =
      Type == FileTypeFileBuffer ? mHexFileImage.FileName : (Type == FileTypeDiskBuffer ? mHexDiskImage.Name : nullptr);
  const UINTN Offset = Type == FileTypeDiskBuffer ? mHexDiskImage.Offset : mHexMemImage.Offset;
  const UINTN Size = Type == FileTypeDiskBuffer ? mHexDiskImage.Size : mHexMemImage.Size;
  // The fixed FALSE shows the buffer as unmodified, so this belongs after a successful save.
  // Memory has no name and passes NULL.
  EditorTitleBarRefresh(Name, Type, mHexFileImage.ReadOnly, FALSE, Screen.Column, Screen.Row, Offset, Size);
}

// Offers to save a modified buffer first: EFI_SUCCESS to go on, EFI_ABORTED when the user cancels, or the
// save's error.
EFI_STATUS SaveFirst(IN BOOLEAN Repaint) {
  if (!mHexBufferImage.Modified) {
    return EFI_SUCCESS;
  }
  const CHAR16 Answer = EditorAskChoice(Console(), u"Buffer modified. Save (Yes/No/Cancel) ? ", u"ync");
  // No answer counts as cancel, so leaving the question never discards changes.
  if (Answer == 0 || Answer == u'c') {
    return EFI_ABORTED;
  }
  // Modified stays set here: the changes are given up by the caller's next step, not by this
  // function.
  if (Answer == u'n') {
    return EFI_SUCCESS;
  }
  const EFI_STATUS Status = SaveCurrent();
  if (!EFI_ERROR(Status) && Repaint) {
    RepaintTitleUnmodified();
  }
  return Status;
}

// A hexadecimal answer to Prompt, asked again while empty, invalid or (with NonZero) 0; FALSE for ESC.
BOOLEAN AskNumber(IN CONST CHAR16 *Prompt, IN UINTN Size, IN BOOLEAN NonZero, OUT UINT64 *Value) {
  for (;;) {
    if (EFI_ERROR(EditorAskText(Console(), Prompt, Size))) {
      return FALSE;
    }
    CONST CHAR16 *Answer = EditorInputBarGetString();
    // The answer is read as hexadecimal with or without a prefix, so 20 means 32. The empty test
    // comes first, so that pressing Enter asks again.
    if (Answer[0] != u'\0' && !EFI_ERROR(ShellTextToUint64(Answer, Value, TRUE, FALSE)) && (!NonZero || *Value != 0)) {
      return TRUE;
    }
  }
}

// A name typed at Prompt, asked again while empty; NULL for ESC or without memory.
CHAR16 *AskName(IN CONST CHAR16 *Prompt, OUT EFI_STATUS *Status) {
  for (;;) {
    *Status = EditorAskText(Console(), Prompt, 100);
    // Status lets the caller tell a cancelled prompt, EFI_NOT_READY, from a lack of memory; the
    // returned NULL is the same for both.
    if (EFI_ERROR(*Status)) {
      return nullptr;
    }
    if (EditorInputBarGetString()[0] != u'\0') {
      CHAR16 *Name = ShellCopyText(EditorInputBarGetString());
      *Status = Name == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
      return Name;
    }
  }
}

BOOLEAN CursorPastLastByte() {
  const HEX_EDITOR_LINE *Line = mHexBufferImage.CurrentLine;
  // Column counts bytes from 1. On a last line of 5 bytes, column 6 is past the end; in an empty
  // buffer column 1 already is. Such a position can take a paste but cannot bound a selection.
  return Line->Link.ForwardLink == mHexBufferImage.ListHead && mHexBufferImage.BufferPosition.Column > Line->Size;
}

EFI_STATUS SaveFileBuffer() {
  CHAR16 *Prompt = EditorSavePrompt(mHexFileImage.FileName);
  if (Prompt == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = EditorAskText(Console(), Prompt, 100);
  PoolFree(Prompt);
  // ESC at the name prompt leaves the buffer unsaved and is not an error.
  if (Status == EFI_NOT_READY) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // An empty answer keeps the current name. The text is copied so that it does not depend on the
  // input bar once the overwrite question is asked.
  CHAR16 *Name =
      ShellCopyText(EditorInputBarGetString()[0] == u'\0' ? mHexFileImage.FileName : EditorInputBarGetString());
  ShellPoolGuard NameGuard{Name};
  if (Name == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (!EditorFileNameIsValid(Name)) {
    EditorStatusBarSetString(u"Invalid File Name");
    return EFI_SUCCESS;
  }
  // Names that differ just in case count as the current file and skip the overwrite question.
  if (CaseInsensitiveStringCompare(&Name, &mHexFileImage.FileName) != 0) {
    SHELL_FILE_HANDLE File = nullptr;
    // A file that cannot be opened for reading is treated as absent here; if it cannot be written
    // either, the save below reports it.
    if (!EFI_ERROR(ShellLibOpenFileByName(Name, &File, EFI_FILE_MODE_READ, 0))) {
      EFI_FILE_INFO *Info = ShellLibGetFileInfo(File);
      ShellLibCloseFile(&File);
      // Without file information the file is taken as read-only, so it is refused rather than
      // overwritten.
      const BOOLEAN ReadOnly = Info == nullptr || (Info->Attribute & EFI_FILE_READ_ONLY) != 0;
      ShellFreeIfSet(Info);
      if (ReadOnly) {
        EditorStatusBarSetString(u"Access Denied");
        return EFI_SUCCESS;
      }
      if (EditorAskChoice(Console(), u"File exists. Overwrite (Yes/No/Cancel) ? ", u"ync") != u'y') {
        return EFI_SUCCESS;
      }
    }
  } else if (mHexFileImage.ReadOnly) {
    EditorStatusBarSetString(u"Access Denied");
    return EFI_SUCCESS;
  }
  return EFI_ERROR(HexBufferSave(Name, mHexDiskImage.Name, mHexDiskImage.Offset, mHexDiskImage.Size,
                                 mHexMemImage.Offset, mHexMemImage.Size, FileTypeFileBuffer))
             ? EFI_LOAD_ERROR
             : EFI_SUCCESS;
}

}  // namespace

EFI_STATUS HexCommandExit() {
  // No title repaint is asked for, since the editor is about to close.
  const EFI_STATUS Status = SaveFirst(FALSE);
  if (Status == EFI_ABORTED) {
    return EFI_SUCCESS;
  }
  // A failed save leaves the exit flag alone, so the editor stays open with the changes still in
  // the buffer.
  if (!EFI_ERROR(Status)) {
    mHexEditorExit = TRUE;
  }
  return Status;
}

EFI_STATUS HexCommandGoToOffset() {
  UINT64 Offset = 0;
  for (;;) {
    if (EFI_ERROR(EditorAskText(Console(), u"Go To Offset: ", 8))) {
      return EFI_SUCCESS;
    }
    if (EditorInputBarGetString()[0] != u'\0') {
      break;
    }
  }
  // Offsets count from 0, so with 0x20 bytes in the buffer 0x1F is the last one accepted, and an
  // empty buffer accepts none.
  if (EFI_ERROR(ShellTextToUint64(EditorInputBarGetString(), &Offset, TRUE, FALSE)) || Offset >= HexBufferTotalSize()) {
    EditorStatusBarSetString(u"Invalid Offset");
    return EFI_SUCCESS;
  }
  HexBufferMoveToOffset(UINTN(Offset), TRUE);
  mHexNeedRefresh = TRUE;
  mHexMouseNeedRefresh = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS HexCommandSaveBuffer() {
  if (mHexBufferImage.BufferType == FileTypeFileBuffer) {
    return SaveFileBuffer();
  }
  if (!mHexBufferImage.Modified) {
    return EFI_SUCCESS;
  }
  // Just an explicit yes writes to the device or to memory; no and cancel are the same here.
  if (EditorAskChoice(Console(), u"Dangerous to save disk/mem buffer. Save (Yes/No/Cancel) ? ", u"ync") != u'y') {
    return EFI_SUCCESS;
  }
  const EFI_STATUS Status = SaveCurrent();
  if (EFI_ERROR(Status)) {
    EditorStatusBarSetString(u"BufferSave: Problems Writing");
  }
  return Status;
}

EFI_STATUS HexCommandSelectStart() {
  const UINTN Offset = CursorSelectOffset();
  // Keeps the start at or before the end, which HexCommandCut relies on. With the end at 10, a
  // start of 10 selects one byte and 11 is refused; an end of 0 is unset and sets no limit.
  if (CursorPastLastByte() || (mHexMainEditor.SelectEnd != 0 && mHexMainEditor.SelectEnd < Offset)) {
    EditorStatusBarSetString(u"Invalid Block Start");
    return EFI_LOAD_ERROR;
  }
  mHexMainEditor.SelectStart = Offset;
  mHexNeedRefresh = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS HexCommandSelectEnd() {
  const UINTN Offset = CursorSelectOffset();
  // The mirror of the test for the start. An unset start is 0, so the end may be marked first.
  if (CursorPastLastByte() || Offset < mHexMainEditor.SelectStart) {
    EditorStatusBarSetString(u"Invalid Block End");
    return EFI_LOAD_ERROR;
  }
  mHexMainEditor.SelectEnd = Offset;
  mHexNeedRefresh = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS HexCommandCut() {
  const UINTN Start = mHexMainEditor.SelectStart;
  const UINTN End = mHexMainEditor.SelectEnd;
  if (Start == 0 || End == 0) {
    EditorStatusBarSetString(u"No Block is Selected");
    return EFI_SUCCESS;
  }
  // Both ends belong to the block and count from 1: start 5 and end 8 give 4 bytes, removed from
  // offset 4 counted from 0.
  const UINTN Count = End - Start + 1;
  auto *Block = static_cast<UINT8 *>(PoolAllocZero(Count));
  if (Block == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The bytes move into Block before the clipboard is touched, so a failure here keeps both the
  // old clipboard and the selection.
  const EFI_STATUS Status = HexBufferDeleteBytes(Start - 1, Count, Block);
  if (EFI_ERROR(Status)) {
    PoolFree(Block);
    return Status;
  }
  if (mHexClipboard.Buffer != nullptr) {
    PoolFree(mHexClipboard.Buffer);
  }
  mHexClipboard = {Block, Count};
  mHexNeedRefresh = TRUE;
  mHexBufferImage.Modified = TRUE;
  // The offsets no longer name the bytes that were marked, so the selection is dropped with them.
  mHexMainEditor.SelectStart = 0;
  mHexMainEditor.SelectEnd = 0;
  return EFI_SUCCESS;
}

EFI_STATUS HexCommandPaste() {
  if (mHexClipboard.Buffer == nullptr || mHexClipboard.Size == 0) {
    EditorStatusBarSetString(u"Nothing to Paste");
    return EFI_SUCCESS;
  }
  const HEX_EDITOR_LINE *Line = mHexBufferImage.CurrentLine;
  // Worked out before the insertion, which changes the line's size. A last line of 10 bytes that
  // takes 5 more stays one line and is repainted alone; 6 more fill all 16 and get the full
  // repaint.
  const BOOLEAN OnlyLine =
      Line->Link.ForwardLink == mHexBufferImage.ListHead && Line->Size + mHexClipboard.Size < HEX_LINE_BYTES;
  const EFI_STATUS Status = HexBufferInsertBytes(HexCursorOffset(), mHexClipboard.Buffer, mHexClipboard.Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The clipboard is kept, so the same block can be pasted again.
  mHexOnlyLineNeedRefresh = OnlyLine;
  mHexNeedRefresh = !OnlyLine;
  mHexBufferImage.Modified = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS HexCommandOpenFile() {
  // Remembered now because BufferType is overwritten before the new file is read, and Reread needs
  // the old kind.
  const EDIT_FILE_TYPE Previous = mHexBufferImage.BufferType;
  EFI_STATUS Status = SaveFirst(TRUE);
  if (Status == EFI_ABORTED) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CHAR16 *Name = AskName(u"File Name to Open: ", &Status);
  ShellPoolGuard NameGuard{Name};
  if (Name == nullptr) {
    Reread(Previous);
    return Status == EFI_NOT_READY ? EFI_SUCCESS : Status;
  }
  if (!EditorFileNameIsValid(Name)) {
    Reread(Previous);
    // Set after Reread, whose own failure messages would otherwise replace it.
    EditorStatusBarSetString(u"Invalid File Name");
    return EFI_SUCCESS;
  }
  mHexBufferImage.BufferType = FileTypeFileBuffer;
  if (EFI_ERROR(HexFileImageRead(Name, FALSE))) {
    Reread(Previous);
    return EFI_LOAD_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS HexCommandOpenDisk() {
  const EDIT_FILE_TYPE Previous = mHexBufferImage.BufferType;
  EFI_STATUS Status = SaveFirst(TRUE);
  if (Status == EFI_ABORTED) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CHAR16 *Name = AskName(u"Block Device to Open: ", &Status);
  ShellPoolGuard NameGuard{Name};
  UINT64 First = 0;
  UINT64 Count = 0;
  // The questions stop at the first one cancelled. BufferType has not changed by then, so the
  // current buffer stays and needs no reread.
  if (Name == nullptr || !AskNumber(u"First Block No.: ", 16, FALSE, &First) ||
      !AskNumber(u"Number of Blocks: ", 8, TRUE, &Count)) {
    // Status comes from AskName, so a cancelled number leaves it at EFI_SUCCESS and lack of memory
    // is the one error passed on.
    return Status == EFI_OUT_OF_RESOURCES ? Status : EFI_SUCCESS;
  }
  mHexBufferImage.BufferType = FileTypeDiskBuffer;
  if (EFI_ERROR(HexDiskImageRead(Name, UINTN(First), UINTN(Count), FALSE))) {
    Reread(Previous);
    return EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}

EFI_STATUS HexCommandOpenMemory() {
  const EDIT_FILE_TYPE Previous = mHexBufferImage.BufferType;
  const EFI_STATUS Status = SaveFirst(TRUE);
  if (Status == EFI_ABORTED) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT64 Offset = 0;
  UINT64 Size = 0;
  if (!AskNumber(u"Starting Offset: ", 8, FALSE, &Offset) || !AskNumber(u"Buffer Size: ", 8, TRUE, &Size)) {
    return EFI_SUCCESS;
  }
  // Checked before BufferType changes, so a refused range leaves the current buffer in use without
  // a reread.
  if (!HexMemRangeIsValid(Offset, Size)) {
    EditorStatusBarSetString(u"Invalid parameter");
    return EFI_LOAD_ERROR;
  }
  mHexBufferImage.BufferType = FileTypeMemBuffer;
  if (EFI_ERROR(HexMemImageRead(UINTN(Offset), UINTN(Size), FALSE))) {
    EditorStatusBarSetString(u"Read Device Error!");
    Reread(Previous);
    return EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}

EFI_STATUS HexCommandHelp() {
  EditorShowHelp(Console(), kHelpLines);
  // The help covers the buffer area, so the full repaint is requested and a pending one-line
  // repaint is dropped.
  mHexNeedRefresh = TRUE;
  mHexOnlyLineNeedRefresh = FALSE;
  return HexBufferRefresh();
}
