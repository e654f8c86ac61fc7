/*
 * Keeps the open file as a ring of lines behind ListHead in mEditFileBuffer, and reads, saves and
 * names it and moves the cursor through it. EditBufferInit has to come first; EditBufferRead then
 * swaps in a file's lines and resets the positions, and EditBufferSave walks the ring and writes
 * it out through a cache. Cursor moves meet in EditBufferMovePosition, which keeps the place in
 * the text, the place on the screen and the visible window in step. The refresh flags tell the
 * painting code what has changed.
 */
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Protocol/SimpleFileSystem.h>

#include "TextEditor.h"

// Owns the name, the list head and the lines linked to it.
constinit EDIT_FILE_BUFFER mEditFileBuffer = {};
// Holds the state noted by EditBufferBackup, with its own copy of the name but none of the lines.
constinit EDIT_FILE_BUFFER mEditFileBufferBackup = {};
constinit BOOLEAN mEditNeedRefresh = FALSE;
// Says that repainting the current line is enough. Code that needs the whole text painted sets
// mEditNeedRefresh and clears this one.
constinit BOOLEAN mEditOnlyLineNeedRefresh = FALSE;
constinit BOOLEAN mEditMouseNeedRefresh = FALSE;

namespace {

// Assigning this forgets the pointers without freeing what they hold, so EditBufferCleanup frees
// first, and EditBufferInit must not run over a buffer in use.
constexpr EDIT_FILE_BUFFER kInitialBuffer = {nullptr, FileTypeUnicode, nullptr, nullptr, 0,     {0, 0}, {0, 0},
                                             {0, 0},  {0, 0},          FALSE,   TRUE,    FALSE, nullptr};

constexpr UINTN kWriteCacheBytes = 0x200000;

// The file's characters, 8-bit or UCS-2 after the mark.
struct FILE_TEXT {
  // For UCS-2 text this points past the two bytes of the mark.
  CONST UINT8 *Bytes;
  // Counts characters and not bytes; an index must stay below it, as the operator does not check.
  UINTN Count;
  BOOLEAN Unicode;

  CHAR16 operator[](UINTN Index) const {
    // The low byte comes first: 41 00 gives 0x0041.
    return Unicode ? CHAR16(Bytes[2 * Index] | (Bytes[2 * Index + 1] << 8)) : CHAR16(Bytes[Index]);
  }
};

// Appends a line of Count characters (zeroed, terminated) with that ending; NULL without memory.
TEXT_EDITOR_LINE *AppendLine(IN UINTN Count, IN EDIT_LINE_ENDING Type) {
  TEXT_EDITOR_LINE *Line = EditBufferCreateLine();
  if (Line == nullptr) {
    return nullptr;
  }
  if (Count > 0) {
    auto *Text = static_cast<CHAR16 *>(PoolAllocZero((Count + 1) * sizeof(CHAR16)));
    if (Text == nullptr) {
      // The line is already in the list as an empty one, so it is not lost and goes when the list
      // is freed.
      return nullptr;
    }
    PoolFree(Line->Buffer);
    Line->Buffer = Text;
  }
  Line->Size = Count;
  Line->TotalSize = Count;
  Line->Type = Type;
  return Line;
}

// Cuts the text into lines at each LF, CR, CR LF or LF CR; an ending at the very end adds an empty last line.
EFI_STATUS SplitLines(IN CONST FILE_TEXT &Text) {
  // The text "a", CR LF, "b", LF gives three lines: "a", "b" and an empty one. An empty text gives
  // none, and EditBufferRead then adds the one it needs.
  UINTN Start = 0;
  BOOLEAN EndedWithEnding = FALSE;
  while (Start < Text.Count) {
    UINTN End = Start;
    while (End < Text.Count && Text[End] != u'\r' && Text[End] != u'\n') {
      End++;
    }
    EDIT_LINE_ENDING Type = NoLineEnding;
    UINTN EndingLength = 0;
    if (End < Text.Count) {
      // Only two different characters make a pair, so CR LF is one ending while LF LF is two and
      // leaves an empty line between them.
      const BOOLEAN Pair =
          End + 1 < Text.Count && (Text[End + 1] == u'\r' || Text[End + 1] == u'\n') && Text[End + 1] != Text[End];
      if (Text[End] == u'\r') {
        Type = Pair ? LineEndingCrLf : LineEndingCr;
      } else {
        Type = Pair ? LineEndingLfCr : LineEndingLf;
      }
      EndingLength = Pair ? 2 : 1;
    }
    TEXT_EDITOR_LINE *Line = AppendLine(End - Start, Type);
    if (Line == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    for (UINTN Index = Start; Index < End; Index++) {
      Line->Buffer[Index - Start] = Text[Index];
    }
    // The ending has length 0 only where the text ends, so each pass moves Start on and the loop
    // comes to an end.
    Start = End + EndingLength;
    EndedWithEnding = EndingLength != 0;
  }
  if (EndedWithEnding && AppendLine(0, NoLineEnding) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// The buffer takes Name when it is another one.
EFI_STATUS TakeName(IN CONST CHAR16 *Name) {
  if (mEditFileBuffer.FileName != nullptr && StrCompare(mEditFileBuffer.FileName, Name) == 0) {
    return EFI_SUCCESS;
  }
  CHAR16 *Copy = ShellCopyText(Name);
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The old name is freed only once the copy exists, so a lack of memory leaves the buffer with
  // its name.
  ShellFreeIfSet(mEditFileBuffer.FileName);
  mEditFileBuffer.FileName = Copy;
  return EFI_SUCCESS;
}

// Why a file cannot be opened or created, as the status bar says it.
CONST CHAR16 *OpenFailureText(IN EFI_STATUS Status) {
  if (Status == EFI_WRITE_PROTECTED || Status == EFI_ACCESS_DENIED || Status == EFI_NO_MEDIA ||
      Status == EFI_MEDIA_CHANGED) {
    return u"Access Denied";
  }
  if (Status == EFI_DEVICE_ERROR || Status == EFI_VOLUME_CORRUPTED || Status == EFI_VOLUME_FULL) {
    return u"Disk Error";
  }
  return u"Invalid File Name or Current-working-directory";
}

// A name that does not exist yet: the buffer starts empty, once it is known that the file could be created.
EFI_STATUS ProbeNewFile(IN CONST CHAR16 *FileName) {
  const EFI_STATUS Status = EditorProbeNewFile(FileName);
  if (EFI_ERROR(Status)) {
    EditorStatusBarSetString(OpenFailureText(Status));
  }
  return Status;
}

// The file's bytes in pool (*Bytes NULL for an empty file), with its read-only attribute.
EFI_STATUS ReadWholeFile(IN SHELL_FILE_HANDLE File, OUT UINT8 **Bytes, OUT UINTN *Size, OUT BOOLEAN *ReadOnly) {
  *Bytes = nullptr;
  EFI_FILE_INFO *Info = ShellLibGetFileInfo(File);
  if (Info == nullptr) {
    EditorStatusBarSetString(u"Read File Failed");
    return EFI_LOAD_ERROR;
  }
  const UINT64 Attribute = Info->Attribute;
  const UINT64 FileSize = Info->FileSize;
  PoolFree(Info);
  // UEFI opens a directory like a file, so the attribute has to tell them apart.
  if ((Attribute & EFI_FILE_DIRECTORY) != 0) {
    EditorStatusBarSetString(u"Directory Can Not Be Edited");
    return EFI_INVALID_PARAMETER;
  }
  *ReadOnly = (Attribute & EFI_FILE_READ_ONLY) != 0;
  // The file size has 64 bits but UINTN may have 32, where the cast below would turn 5 GiB into 1
  // GiB.
  if (FileSize >= ~UINTN(0)) {
    return EFI_OUT_OF_RESOURCES;
  }
  *Size = UINTN(FileSize);
  if (*Size == 0) {
    return EFI_SUCCESS;
  }
  *Bytes = static_cast<UINT8 *>(PoolAllocZero(*Size));
  if (*Bytes == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Got = *Size;
  // Fewer bytes than the file information promised count as a failed read.
  if (EFI_ERROR(ShellLibReadFile(File, &Got, *Bytes)) || Got != *Size) {
    PoolFree(*Bytes);
    *Bytes = nullptr;
    EditorStatusBarSetString(u"Read File Failed");
    return EFI_LOAD_ERROR;
  }
  return EFI_SUCCESS;
}

// The lines in the file's form, through a cache that is written out whenever the next piece would not fit.
struct SAVE_WRITER {
  // Allocated and freed by EditBufferSave, with room for kWriteCacheBytes bytes.
  UINT8 *Cache;
  UINTN Used;
  SHELL_FILE_HANDLE File;
  UINTN LinesWritten;
  // Keeps the first error; from then on Flush writes nothing, so callers need not check after each
  // character.
  EFI_STATUS Status;

  VOID Flush() {
    if (Used > 0 && !EFI_ERROR(Status)) {
      UINTN Size = Used;
      Status = ShellLibWriteFile(File, &Size, Cache);
      // A write that reports success but took fewer bytes than asked is treated as a full volume.
      if (!EFI_ERROR(Status) && Size != Used) {
        Status = EFI_VOLUME_FULL;
      }
    }
    // The cache is emptied even after an error, because Put relies on finding room after a flush.
    Used = 0;
  }
  VOID Put(IN UINT8 Byte) {
    if (Used == kWriteCacheBytes) {
      Flush();
    }
    Cache[Used++] = Byte;
  }
  VOID PutChar(IN CHAR16 Char, IN BOOLEAN Unicode) {
    // The low byte goes first. In 8-bit text the high byte is dropped, so U+20AC is written as AC
    // alone.
    Put(UINT8(Char));
    if (Unicode) {
      Put(UINT8(Char >> 8));
    }
  }
};

// Called back by EditorReplaceFile with the new file's handle; Context is the SAVE_WRITER that
// EditBufferSave set up.
EFI_STATUS WriteLines(IN SHELL_FILE_HANDLE File, IN VOID *Context) {
  auto &Writer = *static_cast<SAVE_WRITER *>(Context);
  Writer.File = File;
  const BOOLEAN Unicode = mEditFileBuffer.FileType == FileTypeUnicode;
  if (Unicode) {
    Writer.Put(0xFF);
    Writer.Put(0xFE);
  }
  // A line without an ending of its own takes the last one seen before it, or CR LF when there was
  // none. After a line ending in LF, a new line in the middle of the file is written with LF too.
  EDIT_LINE_ENDING Running = LineEndingCrLf;
  EFI_LIST_ENTRY *Head = mEditFileBuffer.ListHead;
  for (EFI_LIST_ENTRY *Link = Head->ForwardLink; Link != Head && !EFI_ERROR(Writer.Status); Link = Link->ForwardLink) {
    TEXT_EDITOR_LINE *Line = EditLineOf(Link);
    if (Line->Type != NoLineEnding) {
      Running = Line->Type;
    }
    // The 2 leaves room for the longest ending: 10 characters need 24 bytes as UCS-2 and 12 as
    // 8-bit text. A line larger than the whole cache still works, as Put flushes whenever it is
    // full.
    const UINTN Need = (Line->Size + 2) * (Unicode ? 2 : 1);
    if (kWriteCacheBytes - Writer.Used < Need) {
      Writer.Flush();
    }
    for (UINTN Index = 0; Index < Line->Size; Index++) {
      Writer.PutChar(Line->Buffer[Index], Unicode);
    }
    // The last line gets no ending. A file that ended with one keeps it, because SplitLines made
    // an empty last line and the ending belongs to the line before that.
    if (Link->ForwardLink != Head) {
      if (Running == LineEndingCr || Running == LineEndingCrLf) {
        Writer.PutChar(u'\r', Unicode);
      }
      // CR was written above for CR LF, so LF follows here; for LF CR this comes first and the CR
      // after it.
      if (Running != LineEndingCr) {
        Writer.PutChar(u'\n', Unicode);
      }
      if (Running == LineEndingLfCr) {
        Writer.PutChar(u'\r', Unicode);
      }
    }
    Writer.LinesWritten++;
  }
  // Writes what is left in the cache, and may set the status that is returned.
  Writer.Flush();
  return Writer.Status;
}

}  // namespace

// Makes a line that is in no list yet; the caller links it and counts it in NumLines. Text must
// hold Count characters but needs no terminator, since the zeroed extra character supplies one.
TEXT_EDITOR_LINE *EditBufferNewLine(IN CONST CHAR16 *Text, IN UINTN Count, IN EDIT_LINE_ENDING Type) {
  auto *Line = static_cast<TEXT_EDITOR_LINE *>(PoolAllocZero(sizeof(TEXT_EDITOR_LINE)));
  if (Line == nullptr) {
    return nullptr;
  }
  Line->Buffer = static_cast<CHAR16 *>(PoolAllocZero((Count + 1) * sizeof(CHAR16)));
  if (Line->Buffer == nullptr) {
    PoolFree(Line);
    return nullptr;
  }
  CopyMem(Line->Buffer, Text, Count * sizeof(CHAR16));
  Line->Signature = LINE_LIST_SIGNATURE;
  Line->Size = Count;
  Line->TotalSize = Count;
  Line->Type = Type;
  return Line;
}

// The line must be out of its list first, as its neighbours' links are not mended here.
VOID EditBufferFreeLine(IN TEXT_EDITOR_LINE *Line) {
  ShellFreeIfSet(Line->Buffer);
  PoolFree(Line);
}

TEXT_EDITOR_LINE *EditBufferCreateLine() {
  TEXT_EDITOR_LINE *Line = EditBufferNewLine(u"", 0, NoLineEnding);
  if (Line == nullptr) {
    return nullptr;
  }
  // In a ring, linking before the head means adding at the end.
  EditorListLinkBefore(mEditFileBuffer.ListHead, &Line->Link);
  mEditFileBuffer.NumLines++;
  if (mEditFileBuffer.Lines == nullptr) {
    mEditFileBuffer.Lines = Line;
  }
  return Line;
}

VOID EditBufferFreeLines() {
  EFI_LIST_ENTRY *Head = mEditFileBuffer.ListHead;
  // Takes the first line off until the head points to itself. The name, the positions and the
  // editor's cut line are left alone, so EditBufferRead has to set new positions afterwards.
  while (Head != nullptr && Head->ForwardLink != Head) {
    TEXT_EDITOR_LINE *Line = EditLineOf(Head->ForwardLink);
    EditorListUnlink(&Line->Link);
    EditBufferFreeLine(Line);
  }
  mEditFileBuffer.Lines = nullptr;
  mEditFileBuffer.CurrentLine = nullptr;
  mEditFileBuffer.NumLines = 0;
}

EFI_STATUS EditBufferInit() {
  mEditFileBuffer = kInitialBuffer;
  mEditFileBufferBackup = kInitialBuffer;
  mEditFileBuffer.FileName = EditorPickNewFileName(u"txt");
  mEditFileBuffer.ListHead = static_cast<EFI_LIST_ENTRY *>(PoolAllocZero(sizeof(EFI_LIST_ENTRY)));
  // An empty list even when the name failed, so that the clean-up's walk finds one.
  if (mEditFileBuffer.ListHead != nullptr) {
    InitListHead(mEditFileBuffer.ListHead);
  }
  if (mEditFileBuffer.FileName == nullptr || mEditFileBuffer.ListHead == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Text starts on screen row 2, so this is the place of the first character.
  mEditFileBuffer.DisplayPosition = {2, 1};
  mEditFileBuffer.LowVisibleRange = {2, 1};
  mEditNeedRefresh = FALSE;
  mEditOnlyLineNeedRefresh = FALSE;
  mEditMouseNeedRefresh = FALSE;
  return EFI_SUCCESS;
}

VOID EditBufferCleanup() {
  if (mEditFileBuffer.ListHead != nullptr) {  // none when the start ran out of memory
    EditBufferFreeLines();
  }
  ShellFreeIfSet(mEditFileBuffer.FileName);
  ShellFreeIfSet(mEditFileBuffer.ListHead);
  ShellFreeIfSet(mEditFileBufferBackup.FileName);
  // With the pointers cleared, a second clean-up finds nothing to free.
  mEditFileBuffer = kInitialBuffer;
  mEditFileBufferBackup = kInitialBuffer;
}

// Reads a file into the buffer, or starts an empty one when the name does not exist. The old lines
// stay until the bytes are in memory and the name is taken, so a file that cannot be opened or
// read costs no text. Recover leaves out the message about the lines read.
EFI_STATUS EditBufferRead(IN CONST CHAR16 *FileName, IN BOOLEAN Recover) {
  SHELL_FILE_HANDLE File = nullptr;
  EFI_STATUS Status = ShellLibOpenFileByName(FileName, &File, EFI_FILE_MODE_READ, 0);
  UINT8 *Bytes = nullptr;
  UINTN Size = 0;
  BOOLEAN ReadOnly = FALSE;
  const BOOLEAN Exists = !EFI_ERROR(Status);
  if (Exists) {
    if (File == nullptr) {
      EditorStatusBarSetString(u"Disk Error");
      return EFI_LOAD_ERROR;
    }
    Status = ReadWholeFile(File, &Bytes, &Size, &ReadOnly);
    ShellLibCloseFile(&File);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  } else if (Status == EFI_NOT_FOUND) {
    Status = ProbeNewFile(FileName);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  } else {
    EditorStatusBarSetString(OpenFailureText(Status));
    return Status;
  }
  ShellPoolGuard BytesGuard{Bytes};
  FILE_TEXT Text = {Bytes, Size, FALSE};
  // The size test comes first, because Bytes is NULL for an empty or new file.
  if (Size > 1 && Bytes[0] == 0xFF && Bytes[1] == 0xFE) {
    // After the two-byte mark each character takes two bytes, so an odd size cannot be right.
    if (Size % 2 != 0) {
      EditorStatusBarSetString(u"File Format Wrong");
      return EFI_LOAD_ERROR;
    }
    // A file of 10 bytes has 10 / 2 - 1 = 4 characters after its mark.
    Text = {Bytes + 2, Size / 2 - 1, TRUE};
    mEditFileBuffer.FileType = FileTypeUnicode;
  } else if (Exists) {
    // A file that does not exist yet keeps the type the buffer already has.
    mEditFileBuffer.FileType = FileTypeAscii;
  }
  if (EFI_ERROR(TakeName(FileName))) {
    return EFI_OUT_OF_RESOURCES;
  }
  EditBufferFreeLines();
  mEditFileBuffer.ReadOnly = ReadOnly;
  mEditFileBuffer.FileModified = FALSE;
  Status = SplitLines(Text);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  mEditFileBuffer.FilePosition = {1, 1};
  mEditFileBuffer.DisplayPosition = {2, 1};
  mEditFileBuffer.MousePosition = {2, 1};
  mEditFileBuffer.LowVisibleRange = {1, 1};
  if (!Recover) {
    CHAR16 *Message = AppendFormattedString(nullptr, u"%d Lines Read", mEditFileBuffer.NumLines);
    if (Message == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    EditorStatusBarSetString(Message);
    PoolFree(Message);
  }
  // The cursor needs a line to stand on. This comes after the message, so an empty file reports 0
  // lines although the buffer then holds one.
  if (mEditFileBuffer.Lines == nullptr && EditBufferCreateLine() == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  mEditFileBuffer.CurrentLine = mEditFileBuffer.Lines;
  mEditNeedRefresh = TRUE;
  mEditOnlyLineNeedRefresh = FALSE;
  mEditMouseNeedRefresh = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS EditBufferSave(IN CONST CHAR16 *FileName) {
  if (mEditFileBuffer.FileName != nullptr && StrCompare(mEditFileBuffer.FileName, FileName) == 0) {
    // Nothing has changed, so nothing is written; a new file left untouched is not created by
    // this.
    if (!mEditFileBuffer.FileModified) {
      return EFI_SUCCESS;
    }
    // Nothing is written, and the caller learns so: leaving on this answer would lose the changes.
    if (mEditFileBuffer.ReadOnly) {
      EditorStatusBarSetString(u"Read Only File Can Not Be Saved");
      return EFI_ACCESS_DENIED;
    }
  }
  UINT64 Attributes = 0;
  SHELL_FILE_HANDLE Old = nullptr;
  // A failed open is no error here: the file may not exist yet, and Attributes then stays 0.
  if (!EFI_ERROR(ShellLibOpenFileByName(FileName, &Old, EFI_FILE_MODE_READ, 0))) {
    EFI_FILE_INFO *Info = ShellLibGetFileInfo(Old);
    ShellLibCloseFile(&Old);
    if (Info != nullptr) {
      const UINT64 Attribute = Info->Attribute;
      PoolFree(Info);
      if ((Attribute & EFI_FILE_DIRECTORY) != 0) {
        EditorStatusBarSetString(u"Directory Can Not Be Saved");
        return EFI_LOAD_ERROR;
      }
      // The new file takes over the old one's attributes except read-only, which is why the
      // buffer's ReadOnly can be cleared at the end.
      Attributes = Attribute & EFI_FILE_VALID_ATTR & ~(EFI_FILE_READ_ONLY | EFI_FILE_DIRECTORY);
    }
  }
  SAVE_WRITER Writer = {static_cast<UINT8 *>(PoolAlloc(kWriteCacheBytes)), 0, nullptr, 0, EFI_SUCCESS};
  if (Writer.Cache == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EDITOR_REPLACE_STEP Failed = EditorReplaceDone;
  // Failed tells which step went wrong and so which message is shown. On a failure FileModified
  // stays as it was.
  const EFI_STATUS Status = EditorReplaceFile(FileName, Attributes, WriteLines, &Writer, &Failed);
  PoolFree(Writer.Cache);
  if (Failed == EditorReplaceCreate) {
    EditorStatusBarSetString(u"Create File Failed");
    return EFI_LOAD_ERROR;
  }
  if (Failed != EditorReplaceDone || EFI_ERROR(Status)) {
    EditorStatusBarSetString(u"Write File Failed");
    return EFI_LOAD_ERROR;
  }
  mEditFileBuffer.FileModified = FALSE;
  CHAR16 *Message = AppendFormattedString(nullptr, u"%d Lines Wrote", Writer.LinesWritten);
  // The file is already saved by now, so a lack of memory for the message is not an error.
  if (Message != nullptr) {
    EditorStatusBarSetString(Message);
    PoolFree(Message);
  }
  // After a save under another name the buffer goes on as that file.
  if (mEditFileBuffer.FileName == nullptr || StrCompare(mEditFileBuffer.FileName, FileName) != 0) {
    if (EFI_ERROR(EditBufferSetFileName(FileName))) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  mEditFileBuffer.ReadOnly = FALSE;
  return EFI_SUCCESS;
}

EFI_STATUS EditBufferSetFileName(IN CONST CHAR16 *Name) {
  if (!EditorFileNameIsValid(Name)) {
    return EFI_INVALID_PARAMETER;
  }
  if (mEditFileBuffer.FileName == Name) {
    return EFI_SUCCESS;
  }
  // Without memory the old name stays, so that the buffer always has one.
  CHAR16 *Copy = ShellCopyText(Name);
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ShellFreeIfSet(mEditFileBuffer.FileName);
  mEditFileBuffer.FileName = Copy;
  return EFI_SUCCESS;
}

// Moves the cursor to a row and column of the text, both counted from 1. Afterwards the file row
// equals the first visible row plus the screen row minus 2, and the file column the first visible
// column plus the screen column minus 1. NewRow is not checked against NumLines, so callers pass a
// row that exists.
VOID EditBufferMovePosition(IN UINTN NewRow, IN UINTN NewColumn) {
  EDIT_FILE_BUFFER &Buffer = mEditFileBuffer;
  const EDITOR_POSITION Screen = mEditMainEditor.Console.ScreenSize;
  // Taken before FilePosition changes, since the line is looked up below by its distance from the
  // old row.
  const INTN RowGap = INTN(NewRow) - INTN(Buffer.FilePosition.Row);
  const UINTN Bottom = Buffer.LowVisibleRange.Row + Screen.Row - 3;
  if (NewRow > Bottom) {
    // The window scrolls; the cursor keeps its screen row.
  } else if (NewRow >= Buffer.LowVisibleRange.Row) {
    Buffer.DisplayPosition.Row = UINTN(INTN(Buffer.DisplayPosition.Row) + RowGap);
  } else if (NewRow + 1 < Buffer.DisplayPosition.Row) {
    Buffer.DisplayPosition.Row = NewRow + 1;
  }
  Buffer.FilePosition.Row = NewRow;
  Buffer.LowVisibleRange.Row = NewRow + 2 - Buffer.DisplayPosition.Row;

  const UINTN Right = Buffer.LowVisibleRange.Column + Screen.Column - 1;
  if (NewColumn > Right) {
    // Past the right edge the cursor stays in the last column: on 80 columns, column 81 makes
    // column 2 the first visible one.
    Buffer.DisplayPosition.Column = Screen.Column;
  } else if (NewColumn >= Buffer.LowVisibleRange.Column) {
    Buffer.DisplayPosition.Column = Buffer.DisplayPosition.Column + NewColumn - Buffer.FilePosition.Column;
  } else if (NewColumn < Buffer.DisplayPosition.Column) {
    // The same limit as for rows: going to column 5 from screen column 20 sets screen column 5, so
    // the window starts at column 1.
    Buffer.DisplayPosition.Column = NewColumn;
  }
  Buffer.FilePosition.Column = NewColumn;
  Buffer.LowVisibleRange.Column = NewColumn + 1 - Buffer.DisplayPosition.Column;

  // CurrentLine must still be the line of the old row, or this counts from the wrong place. If the
  // list ends before the new row, it keeps its value.
  TEXT_EDITOR_LINE *Line = EditBufferLineAt(RowGap);
  if (Line != nullptr) {
    Buffer.CurrentLine = Line;
  }
}

// A Count of 0 gives Line itself; NULL means the walk reached the list head before it was done.
TEXT_EDITOR_LINE *EditBufferLineDown(IN UINTN Count, IN TEXT_EDITOR_LINE *Line) {
  EFI_LIST_ENTRY *Link = &Line->Link;
  for (UINTN Index = 0; Index < Count; Index++) {
    Link = Link->ForwardLink;
    if (Link == mEditFileBuffer.ListHead) {
      return nullptr;
    }
  }
  return EditLineOf(Link);
}

TEXT_EDITOR_LINE *EditBufferLineUp(IN UINTN Count, IN TEXT_EDITOR_LINE *Line) {
  EFI_LIST_ENTRY *Link = &Line->Link;
  for (UINTN Index = 0; Index < Count; Index++) {
    Link = Link->BackLink;
    if (Link == mEditFileBuffer.ListHead) {
      return nullptr;
    }
  }
  return EditLineOf(Link);
}

TEXT_EDITOR_LINE *EditBufferLineAt(IN INTN Offset) {
  if (mEditFileBuffer.CurrentLine == nullptr) {
    return nullptr;
  }
  return Offset >= 0 ? EditBufferLineDown(UINTN(Offset), mEditFileBuffer.CurrentLine)
                     : EditBufferLineUp(UINTN(-Offset), mEditFileBuffer.CurrentLine);
}

VOID EditBufferScrollRight() {
  TEXT_EDITOR_LINE *Line = mEditFileBuffer.CurrentLine;
  if (Line == nullptr || Line->Buffer == nullptr) {
    return;
  }
  const EDITOR_POSITION At = mEditFileBuffer.FilePosition;
  // The cursor may stand one place after the last character. In "abc" it goes from column 3 to 4,
  // and from 4 to the start of the next line, or nowhere on the last line.
  if (Line->Size < At.Column) {
    if (EditBufferLineDown(1, Line) != nullptr) {
      EditBufferMovePosition(At.Row + 1, 1);
    }
    return;
  }
  EditBufferMovePosition(At.Row, At.Column + 1);
}

VOID EditBufferScrollLeft() {
  TEXT_EDITOR_LINE *Line = mEditFileBuffer.CurrentLine;
  if (Line == nullptr || Line->Buffer == nullptr) {
    return;
  }
  const EDITOR_POSITION At = mEditFileBuffer.FilePosition;
  if (At.Column > 1) {
    EditBufferMovePosition(At.Row, At.Column - 1);
    return;
  }
  TEXT_EDITOR_LINE *Previous = EditBufferLineUp(1, Line);
  if (Previous != nullptr) {
    // Goes just behind the end of the line above: column 6 for one of 5 characters.
    EditBufferMovePosition(At.Row - 1, Previous->Size + 1);
  }
}

// Notes the positions, modes and name, but neither the text nor DisplayPosition.
VOID EditBufferBackup() {
  EDIT_FILE_BUFFER &Backup = mEditFileBufferBackup;
  Backup.MousePosition = mEditFileBuffer.MousePosition;
  Backup.FilePosition = mEditFileBuffer.FilePosition;
  Backup.LowVisibleRange = mEditFileBuffer.LowVisibleRange;
  Backup.FileModified = mEditFileBuffer.FileModified;
  Backup.ModeInsert = mEditFileBuffer.ModeInsert;
  Backup.ReadOnly = mEditFileBuffer.ReadOnly;
  Backup.FileType = mEditFileBuffer.FileType;
  // The name of the earlier backup is freed before it is replaced. If the copy fails the backup
  // has no name, so readers must allow for NULL.
  ShellFreeIfSet(Backup.FileName);
  Backup.FileName = mEditFileBuffer.FileName != nullptr ? ShellCopyText(mEditFileBuffer.FileName) : nullptr;
}
