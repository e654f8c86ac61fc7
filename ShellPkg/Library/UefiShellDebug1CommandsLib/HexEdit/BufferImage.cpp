/*
 * Holds the bytes being edited as a linked list of lines, together with the cursor, the visible
 * window and the backup of both. Reading a file, disk or memory range ends in lines built by
 * HexBufferFromBytes; keys arrive at HexBufferHandleKey, which types digits, moves the cursor or
 * deletes bytes. Inserting and deleting flatten the list to an array, change that and build the
 * lines anew. Two rules hold this together: lines before the last are full, and the last has room
 * for one more byte. CurrentLine must be the line of BufferPosition.Row whenever a key is handled.
 */
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "HexEditor.h"

constinit HEX_BUFFER_IMAGE mHexBufferImage = {};
constinit HEX_BUFFER_IMAGE mHexBufferImageBackup = {};
constinit HEX_FILE_IMAGE mHexFileImage = {};
constinit HEX_FILE_IMAGE mHexFileImageBackup = {};
constinit HEX_DISK_IMAGE mHexDiskImage = {};
constinit HEX_DISK_IMAGE mHexDiskImageBackup = {};
constinit HEX_MEM_IMAGE mHexMemImage = {};
constinit HEX_MEM_IMAGE mHexMemImageBackup = {};
// These three say how much has to be redrawn: the whole buffer, just the cursor's line, or the
// mouse. Code that changes bytes or moves the cursor sets them to match.
constinit BOOLEAN mHexNeedRefresh = FALSE;
constinit BOOLEAN mHexOnlyLineNeedRefresh = FALSE;
constinit BOOLEAN mHexMouseNeedRefresh = FALSE;

namespace {

// The line of number Row (from 1) becomes the current one, matching BufferPosition.Row.
VOID SetCurrentLine(IN UINTN Row) {
  EFI_LIST_ENTRY *Link = mHexBufferImage.ListHead->ForwardLink;
  for (UINTN Index = 1; Index < Row && Link->ForwardLink != mHexBufferImage.ListHead; Index++) {
    Link = Link->ForwardLink;
  }
  mHexBufferImage.CurrentLine = HexLineOf(Link);
}

// All bytes in one pool array of Total + Extra bytes (never NULL for a size of 0); NULL without memory.
UINT8 *GatherBytes(IN UINTN Total, IN UINTN Extra) {
  auto *Bytes = static_cast<UINT8 *>(PoolAllocZero(Total + Extra + 1));
  if (Bytes != nullptr) {
    HexBufferToBytes(Bytes, Total);
  }
  return Bytes;
}

// Replaces the lines with Count bytes and puts the cursor back on the line of the offset it was moved to.
EFI_STATUS Rebuild(IN CONST UINT8 *Bytes, IN UINTN Count) {
  HexBufferFreeLines();
  const EFI_STATUS Status = HexBufferFromBytes(Bytes, Count);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  SetCurrentLine(mHexBufferImage.BufferPosition.Row);
  return EFI_SUCCESS;
}

BOOLEAN IsHexDigit(IN CHAR16 Char) {
  return (Char >= u'0' && Char <= u'9') || (Char >= u'a' && Char <= u'f') || (Char >= u'A' && Char <= u'F');
}

UINT8 HexValue(IN CHAR16 Char) {
  // Valid only for characters IsHexDigit accepts. Setting bit 0x20 makes a letter lower case: 'B'
  // is 0x42, becomes 0x62, and 0x62 - 0x61 + 10 gives 11.
  return Char <= u'9' ? UINT8(Char - u'0') : UINT8((Char | 0x20) - u'a' + 10);
}

// A digit typed on the cursor's nibble: the byte shifts its low nibble up and takes the digit below it.
EFI_STATUS TypeDigit(IN UINT8 Digit) {
  HEX_BUFFER_IMAGE &Image = mHexBufferImage;
  HEX_EDITOR_LINE *Line = Image.CurrentLine;
  const EDITOR_POSITION At = Image.BufferPosition;
  mHexOnlyLineNeedRefresh = TRUE;
  Image.Modified = TRUE;
  // The cursor stands after the last byte, so the digit becomes a new byte: typing 5 appends 0x05
  // and puts the cursor on its low nibble. A second digit, 7, then makes it 0x57.
  if (Line->Size < At.Column) {
    Line->Buffer[Line->Size++] = Digit;
    HexBufferMovePosition(At.Row, At.Column, FALSE);
    // The last line has just become full, so an empty one is added to keep a place for the next
    // byte.
    if (Line->Size == HEX_LINE_BYTES && Line->Link.ForwardLink == Image.ListHead && HexBufferCreateLine() == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    return EFI_SUCCESS;
  }
  UINT8 &Byte = Line->Buffer[At.Column - 1];
  // Typing 5 over 0x3A gives 0xA5, and 7 after that gives 0x57: two digits replace the byte, while
  // a single one leaves the old low nibble on top.
  Byte = UINT8(((Byte & 0x0F) << 4) | Digit);
  if (Image.HighBits) {
    HexBufferMovePosition(At.Row, At.Column, FALSE);
  } else if (At.Column < HEX_LINE_BYTES) {
    HexBufferMovePosition(At.Row, At.Column + 1, TRUE);
  } else {
    // The next row has to exist before the cursor is moved to it.
    if (Line->Link.ForwardLink == Image.ListHead && HexBufferCreateLine() == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    // The cursor leaves this line and the window may scroll, so redrawing one line would not be
    // enough.
    mHexOnlyLineNeedRefresh = FALSE;
    mHexNeedRefresh = TRUE;
    HexBufferMovePosition(At.Row + 1, 1, TRUE);
  }
  return EFI_SUCCESS;
}

UINTN Smaller(IN UINTN A, IN UINTN B) {
  return A < B ? A : B;
}

// Up or down by Gap rows; on a shorter line the cursor goes to the place after its last byte.
VOID MoveRows(IN INTN Gap, IN BOOLEAN KeepNibble) {
  HEX_EDITOR_LINE *Target = HexBufferLineAt(Gap);
  if (Target == nullptr) {
    return;
  }
  const EDITOR_POSITION At = mHexBufferImage.BufferPosition;
  const UINTN Row = UINTN(INTN(At.Row) + Gap);
  if (Target->Size < At.Column && !KeepNibble) {
    HexBufferMovePosition(Row, Smaller(Target->Size + 1, HEX_LINE_BYTES), TRUE);
  } else {
    HexBufferMovePosition(Row, At.Column, mHexBufferImage.HighBits);
  }
}

}  // namespace

// Overwrites the global state without freeing it, so lines and names from an earlier session must
// be released by HexBufferCleanup first. The backup is copied before the list head exists and so
// holds no pointers. A missing CPU I/O protocol makes this fail with the list head already
// allocated, which HexBufferCleanup then frees.
EFI_STATUS HexBufferInit() {
  mHexBufferImage = {};
  mHexBufferImage.HighBits = TRUE;
  mHexBufferImageBackup = mHexBufferImage;
  mHexFileImage = {};
  mHexFileImageBackup = {};
  mHexDiskImage = {};
  mHexDiskImageBackup = {};
  mHexMemImage = {};
  mHexMemImageBackup = {};
  mHexBufferImage.FileImage = &mHexFileImage;
  mHexBufferImage.DiskImage = &mHexDiskImage;
  mHexBufferImage.MemImage = &mHexMemImage;
  mHexBufferImage.ListHead = static_cast<EFI_LIST_ENTRY *>(PoolAllocZero(sizeof(EFI_LIST_ENTRY)));
  if (mHexBufferImage.ListHead == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  InitListHead(mHexBufferImage.ListHead);
  // Text starts on screen row 2, and the first byte's high nibble is at column 3 * 1 + 7 = 10.
  mHexBufferImage.DisplayPosition = {2, 10};
  mHexBufferImage.MousePosition = {2, 10};
  mHexNeedRefresh = FALSE;
  mHexOnlyLineNeedRefresh = FALSE;
  mHexMouseNeedRefresh = FALSE;
  VOID *CpuIo = nullptr;
  const EFI_STATUS Status = gBS->LocateProtocol(&gEfiCpuIo2ProtocolGuid, nullptr, &CpuIo);
  mHexMemImage.IoFncs = static_cast<EFI_CPU_IO2_PROTOCOL *>(CpuIo);
  return Status;
}

// The lines go before the list head through which they are found. The pointers are reset
// afterwards, so a second call finds nothing left to free.
VOID HexBufferCleanup() {
  HexBufferFreeLines();
  ShellFreeIfSet(mHexBufferImage.ListHead);
  mHexBufferImage.ListHead = nullptr;
  ShellFreeIfSet(mHexFileImage.FileName);
  ShellFreeIfSet(mHexFileImageBackup.FileName);
  ShellFreeIfSet(mHexDiskImage.Name);
  ShellFreeIfSet(mHexDiskImageBackup.Name);
  mHexFileImage = {};
  mHexFileImageBackup = {};
  mHexDiskImage = {};
  mHexDiskImageBackup = {};
}

HEX_EDITOR_LINE *HexBufferCreateLine() {
  auto *Line = static_cast<HEX_EDITOR_LINE *>(PoolAllocZero(sizeof(HEX_EDITOR_LINE)));
  if (Line == nullptr) {
    return nullptr;
  }
  Line->Signature = HEX_LINE_SIGNATURE;
  // Linking before the head of a circular list appends at its end, which is what keeps the lines
  // in byte order.
  EditorListLinkBefore(mHexBufferImage.ListHead, &Line->Link);
  mHexBufferImage.NumLines++;
  if (mHexBufferImage.Lines == nullptr) {
    mHexBufferImage.Lines = Line;
  }
  return Line;
}

VOID HexBufferFreeLines() {
  EFI_LIST_ENTRY *Head = mHexBufferImage.ListHead;
  while (Head != nullptr && Head->ForwardLink != Head) {
    HEX_EDITOR_LINE *Line = HexLineOf(Head->ForwardLink);
    EditorListUnlink(&Line->Link);
    PoolFree(Line);
  }
  // CurrentLine would otherwise point at freed memory. While it is null, HexBufferLineAt returns
  // null and cursor moves change positions without picking a line.
  mHexBufferImage.Lines = nullptr;
  mHexBufferImage.CurrentLine = nullptr;
  mHexBufferImage.NumLines = 0;
}

// Appends to the list, so old lines have to be freed first. On failure the lines made so far stay
// in it.
EFI_STATUS HexBufferFromBytes(IN CONST UINT8 *Bytes, IN UINTN Count) {
  for (UINTN Start = 0; Start < Count; Start += HEX_LINE_BYTES) {
    HEX_EDITOR_LINE *Line = HexBufferCreateLine();
    if (Line == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    Line->Size = Smaller(Count - Start, HEX_LINE_BYTES);
    CopyMem(Line->Buffer, Bytes + Start, Line->Size);
  }
  // Adds an empty line when the last one is full, and also for a Count of 0. With 16-byte lines,
  // 32 bytes give three lines and 20 bytes give two.
  if (Count % HEX_LINE_BYTES == 0 && HexBufferCreateLine() == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// Returns how many bytes were copied, which is less than Count when the lines hold fewer.
UINTN HexBufferToBytes(OUT UINT8 *Buffer, IN UINTN Count) {
  UINTN Copied = 0;
  EFI_LIST_ENTRY *Head = mHexBufferImage.ListHead;
  for (EFI_LIST_ENTRY *Link = Head->ForwardLink; Link != Head && Copied < Count; Link = Link->ForwardLink) {
    HEX_EDITOR_LINE *Line = HexLineOf(Link);
    const UINTN Take = Smaller(Line->Size, Count - Copied);
    CopyMem(Buffer + Copied, Line->Buffer, Take);
    Copied += Take;
  }
  return Copied;
}

UINTN HexBufferTotalSize() {
  if (mHexBufferImage.NumLines == 0) {
    return 0;
  }
  HEX_EDITOR_LINE *Last = HexLineOf(mHexBufferImage.ListHead->BackLink);
  // Counts without walking the list, which works because only the last line may be short: three
  // lines of 16 with 4 bytes in the last give 2 * 16 + 4 = 36.
  return (mHexBufferImage.NumLines - 1) * HEX_LINE_BYTES + Last->Size;
}

// Offset is in lines from CurrentLine, negative for upwards. Stepping onto the list head means
// running off either end and gives null.
HEX_EDITOR_LINE *HexBufferLineAt(IN INTN Offset) {
  if (mHexBufferImage.CurrentLine == nullptr) {
    return nullptr;
  }
  EFI_LIST_ENTRY *Link = &mHexBufferImage.CurrentLine->Link;
  for (INTN Step = 0; Step < (Offset < 0 ? -Offset : Offset); Step++) {
    Link = Offset < 0 ? Link->BackLink : Link->ForwardLink;
    if (Link == mHexBufferImage.ListHead) {
      return nullptr;
    }
  }
  return HexLineOf(Link);
}

VOID HexBufferMovePosition(IN UINTN NewRow, IN UINTN NewColumn, IN BOOLEAN HighBits) {
  HEX_BUFFER_IMAGE &Image = mHexBufferImage;
  const UINTN ScreenRows = mHexMainEditor.Console.ScreenSize.Row;
  Image.HighBits = HighBits;
  const INTN RowGap = INTN(NewRow) - INTN(Image.BufferPosition.Row);
  if (NewRow > Image.LowVisibleRow + ScreenRows - 3) {
    // The window scrolls; the cursor keeps its screen row.
  } else if (NewRow >= Image.LowVisibleRow) {
    Image.DisplayPosition.Row = UINTN(INTN(Image.DisplayPosition.Row) + RowGap);
  } else if (NewRow + 1 < Image.DisplayPosition.Row) {
    Image.DisplayPosition.Row = NewRow + 1;
  }
  Image.BufferPosition.Row = NewRow;
  Image.LowVisibleRow = NewRow + 2 - Image.DisplayPosition.Row;
  Image.BufferPosition.Column = NewColumn;
  // A byte takes three columns, with one more after the eighth: byte 8 starts at 31, byte 9 at 35,
  // and their low nibbles are one column further.
  Image.DisplayPosition.Column = 3 * NewColumn + 7 + (NewColumn > 8 ? 1 : 0) + (HighBits ? 0 : 1);
  // RowGap counts from the old row, so CurrentLine must still be that row's line. If no line is
  // found it stays unchanged.
  HEX_EDITOR_LINE *Line = HexBufferLineAt(RowGap);
  if (Line != nullptr) {
    Image.CurrentLine = Line;
  }
}

VOID HexBufferMoveToOffset(IN UINTN Offset, IN BOOLEAN HighBits) {
  HexBufferMovePosition(Offset / HEX_LINE_BYTES + 1, Offset % HEX_LINE_BYTES + 1, HighBits);
}

// The reverse of the column formula in HexBufferMovePosition. Column 35 gives A = 24, so byte 9
// and TRUE for its high nibble; column 36 gives byte 9 and FALSE. A gap also returns FALSE, so
// *Byte being 0 is what tells it from a low nibble.
BOOLEAN HexBufferColumnToByte(IN UINTN Column, OUT UINTN *Byte) {
  *Byte = 0;
  if (Column < 10 || Column == 34) {
    return FALSE;
  }
  const UINTN A = Column <= 34 ? Column - 10 : Column - 11;
  if (A % 3 == 2) {
    return FALSE;
  }
  *Byte = A / 3 + 1;
  return A % 3 == 0;
}

BOOLEAN HexBufferInSelection(IN UINTN Row, IN UINTN Column) {
  const UINTN Start = mHexMainEditor.SelectStart;
  const UINTN End = mHexMainEditor.SelectEnd;
  if (Start == 0 || End == 0) {
    return FALSE;
  }
  const UINTN Line = Row + mHexBufferImage.LowVisibleRow - 2;
  const UINTN StartLine = (Start - 1) / HEX_LINE_BYTES + 1;
  const UINTN EndLine = (End - 1) / HEX_LINE_BYTES + 1;
  if (Line < StartLine || Line > EndLine) {
    return FALSE;
  }
  const UINTN FirstByte = Line == StartLine ? (Start - 1) % HEX_LINE_BYTES + 1 : 1;
  const UINTN LastByte = Line == EndLine ? (End - 1) % HEX_LINE_BYTES + 1 : HEX_LINE_BYTES;
  const UINTN From = 3 * FirstByte + 7 + (FirstByte > 8 ? 1 : 0);
  const UINTN To = 3 * LastByte + 8 + (LastByte > 8 ? 1 : 0);
  return Column >= From && Column <= To;
}

// Saves the cursor, window and source details, not the bytes. Names are copied into their own pool
// buffers, because each image frees its own name.
VOID HexBufferBackup() {
  HEX_BUFFER_IMAGE &Backup = mHexBufferImageBackup;
  Backup.MousePosition = mHexBufferImage.MousePosition;
  Backup.BufferPosition = mHexBufferImage.BufferPosition;
  Backup.Modified = mHexBufferImage.Modified;
  Backup.LowVisibleRow = mHexBufferImage.LowVisibleRow;
  Backup.HighBits = mHexBufferImage.HighBits;
  Backup.BufferType = mHexBufferImage.BufferType;
  switch (mHexBufferImage.BufferType) {
    case FileTypeMemBuffer:
      mHexMemImageBackup.Offset = mHexMemImage.Offset;
      mHexMemImageBackup.Size = mHexMemImage.Size;
      break;
    case FileTypeFileBuffer:
      ShellFreeIfSet(mHexFileImageBackup.FileName);
      mHexFileImageBackup.FileName =
          mHexFileImage.FileName != nullptr ? ShellCopyText(mHexFileImage.FileName) : nullptr;
      mHexFileImageBackup.ReadOnly = mHexFileImage.ReadOnly;
      break;
    case FileTypeDiskBuffer:
      ShellFreeIfSet(mHexDiskImageBackup.Name);
      mHexDiskImageBackup.Name = mHexDiskImage.Name != nullptr ? ShellCopyText(mHexDiskImage.Name) : nullptr;
      mHexDiskImageBackup.Offset = mHexDiskImage.Offset;
      mHexDiskImageBackup.Size = mHexDiskImage.Size;
      break;
    default:
      break;
  }
}

EFI_STATUS HexBufferHandleKey(IN CONST EFI_INPUT_KEY *Key) {
  HEX_BUFFER_IMAGE &Image = mHexBufferImage;
  HEX_EDITOR_LINE *Line = Image.CurrentLine;
  const EDITOR_POSITION At = Image.BufferPosition;
  const UINTN TextRows = mHexMainEditor.Console.ScreenSize.Row - 2;
  const BOOLEAN LastLine = Line->Link.ForwardLink == Image.ListHead;
  switch (Key->ScanCode) {
    case SCAN_NULL: {
      const CHAR16 Char = Key->UnicodeChar;
      if (Char == CHAR_NULL || Char == CHAR_TAB || Char == CHAR_LINEFEED || Char == CHAR_CARRIAGE_RETURN) {
        return EFI_SUCCESS;
      }
      if (Char == CHAR_BACKSPACE) {
        if (At.Row == 1 && At.Column == 1) {
          return EFI_SUCCESS;
        }
        // Worked out before the deletion, which frees the line that Line points to. At column 1 of
        // the last line the deleted byte belongs to the line above, so more than one line changes.
        const BOOLEAN OnlyLine = LastLine && At.Column > 1;
        const EFI_STATUS Status = HexBufferDeleteBytes(HexCursorOffset() - 1, 1, nullptr);
        mHexOnlyLineNeedRefresh = OnlyLine;
        mHexNeedRefresh = !OnlyLine;
        Image.Modified = TRUE;
        return Status;
      }
      if (Char < 0x20 || Char >= 0x80) {
        EditorStatusBarSetString(u"Unknown Command");
        return EFI_SUCCESS;
      }
      return IsHexDigit(Char) ? TypeDigit(HexValue(Char)) : EFI_SUCCESS;
    }
    case SCAN_UP:
      MoveRows(-1, TRUE);
      return EFI_SUCCESS;
    case SCAN_DOWN:
      MoveRows(1, FALSE);
      return EFI_SUCCESS;
    case SCAN_RIGHT:
      mHexNeedRefresh = FALSE;
      mHexOnlyLineNeedRefresh = FALSE;
      // The cursor is already on the place after the last byte, with nothing further right.
      if (At.Column > Line->Size) {
        return EFI_SUCCESS;
      }
      if (At.Column < HEX_LINE_BYTES) {
        HexBufferMovePosition(At.Row, At.Column + 1, TRUE);
      } else if (!LastLine) {
        HexBufferMovePosition(At.Row + 1, 1, TRUE);
      }
      return EFI_SUCCESS;
    case SCAN_LEFT:
      mHexNeedRefresh = FALSE;
      mHexOnlyLineNeedRefresh = FALSE;
      if (At.Column > 1) {
        HexBufferMovePosition(At.Row, At.Column - 1, TRUE);
      } else if (At.Row > 1) {
        // A line above another is full, so its last column holds a byte.
        HexBufferMovePosition(At.Row - 1, HEX_LINE_BYTES, TRUE);
      }
      return EFI_SUCCESS;
    case SCAN_HOME:
      HexBufferMovePosition(At.Row, 1, TRUE);
      return EFI_SUCCESS;
    case SCAN_END:
      mHexMouseNeedRefresh = TRUE;
      // A full line has no place after its last byte, so the cursor goes to that byte's low
      // nibble.
      if (Line->Size == HEX_LINE_BYTES) {
        HexBufferMovePosition(At.Row, HEX_LINE_BYTES, FALSE);
      } else {
        HexBufferMovePosition(At.Row, Line->Size + 1, TRUE);
      }
      return EFI_SUCCESS;
    case SCAN_DELETE: {
      if (At.Column > Line->Size) {
        return EFI_SUCCESS;
      }
      const EFI_STATUS Status = HexBufferDeleteBytes(HexCursorOffset(), 1, nullptr);
      mHexOnlyLineNeedRefresh = LastLine;
      mHexNeedRefresh = !LastLine;
      Image.Modified = TRUE;
      return Status;
    }
    case SCAN_PAGE_UP:
      // The gap is cut so that the target exists: with 23 text rows, row 10 moves up 9 and row 24
      // moves up 23, both to row 1.
      MoveRows(-INTN(TextRows < At.Row ? TextRows : At.Row - 1), TRUE);
      return EFI_SUCCESS;
    case SCAN_PAGE_DOWN:
      // With 40 lines and 23 text rows, row 30 moves down by 10 to the last line, and row 10 by
      // the full 23.
      MoveRows(INTN(Image.NumLines < At.Row + TextRows ? Image.NumLines - At.Row : TextRows), FALSE);
      return EFI_SUCCESS;
    default:
      EditorStatusBarSetString(u"Unknown Command");
      return EFI_SUCCESS;
  }
}

EFI_STATUS HexBufferDeleteBytes(IN UINTN Position, IN UINTN Count, OUT UINT8 *Deleted OPTIONAL) {
  const UINTN Total = HexBufferTotalSize();
  // Testing Total < Count first keeps the unsigned subtraction from wrapping.
  if (Total < Count || Position > Total - Count) {
    return EFI_LOAD_ERROR;
  }
  if (Total == 0) {
    return EFI_SUCCESS;
  }
  const UINTN Old = HexCursorOffset();
  // Goes to the byte before the gap, whose row still exists after the deletion, so Rebuild can
  // find its line. Old had to be read before this.
  HexBufferMoveToOffset(Position > 0 ? Position - 1 : 0, TRUE);
  UINT8 *Bytes = GatherBytes(Total, 0);
  if (Bytes == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Deleted != nullptr) {
    CopyMem(Deleted, Bytes + Position, Count);
  }
  // The ranges may overlap, which CopyMem allows.
  CopyMem(Bytes + Position, Bytes + Position + Count, Total - Position - Count);
  EFI_STATUS Status = Rebuild(Bytes, Total - Count);
  PoolFree(Bytes);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Deleting 4 bytes at 10 moves a cursor at 12 to 10 and one at 20 to 16, and leaves one at 5
  // alone.
  if (Old >= Position && Old < Position + Count) {
    HexBufferMoveToOffset(Position, TRUE);
  } else {
    HexBufferMoveToOffset(Old < Position ? Old : Old - Count, TRUE);
  }
  return EFI_SUCCESS;
}

// Position must not be greater than the total size, or the length of the tail wraps. The cursor
// ends after the inserted bytes.
EFI_STATUS HexBufferInsertBytes(IN UINTN Position, IN CONST UINT8 *Inserted, IN UINTN Count) {
  const UINTN Total = HexBufferTotalSize();
  HexBufferMoveToOffset(Position > 0 ? Position - 1 : 0, TRUE);
  UINT8 *Bytes = GatherBytes(Total, Count);
  if (Bytes == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The tail has to move up before the new bytes take its place.
  CopyMem(Bytes + Position + Count, Bytes + Position, Total - Position);
  CopyMem(Bytes + Position, Inserted, Count);
  const EFI_STATUS Status = Rebuild(Bytes, Total + Count);
  PoolFree(Bytes);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  HexBufferMoveToOffset(Position + Count, TRUE);
  return EFI_SUCCESS;
}

EFI_STATUS HexBufferTakeBytes(IN CONST UINT8 *Bytes, IN UINTN Count, IN BOOLEAN Recover) {
  HEX_BUFFER_IMAGE &Image = mHexBufferImage;
  HexBufferFreeLines();
  EFI_STATUS Status = HexBufferFromBytes(Bytes, Count);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Set directly, since freeing the lines cleared CurrentLine and HexBufferMovePosition would work
  // from the old row.
  Image.DisplayPosition = {2, 10};
  Image.MousePosition = {2, 10};
  Image.LowVisibleRow = 1;
  Image.HighBits = TRUE;
  Image.BufferPosition = {1, 1};
  if (!Recover) {
    CHAR16 *Message = AppendFormattedString(nullptr, u"%d Lines Read", Image.NumLines);
    if (Message == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    EditorStatusBarSetString(Message);
    PoolFree(Message);
    mHexMainEditor.SelectStart = 0;
    mHexMainEditor.SelectEnd = 0;
  }
  Image.CurrentLine = Image.Lines;
  Image.Modified = FALSE;
  mHexNeedRefresh = TRUE;
  mHexOnlyLineNeedRefresh = FALSE;
  mHexMouseNeedRefresh = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS HexBufferRead(IN CONST CHAR16 *FileName, IN CONST CHAR16 *DiskName, IN UINTN DiskOffset, IN UINTN DiskSize,
                         IN UINTN MemOffset, IN UINTN MemSize, IN EDIT_FILE_TYPE BufferType, IN BOOLEAN Recover) {
  mHexBufferImage.BufferType = BufferType;
  switch (BufferType) {
    case FileTypeFileBuffer:
      return HexFileImageRead(FileName, Recover);
    case FileTypeDiskBuffer:
      return HexDiskImageRead(DiskName, DiskOffset, DiskSize, Recover);
    case FileTypeMemBuffer:
      return HexMemImageRead(MemOffset, MemSize, Recover);
    default:
      return EFI_NOT_FOUND;
  }
}

EFI_STATUS HexBufferSave(IN CONST CHAR16 *FileName, IN CONST CHAR16 *DiskName, IN UINTN DiskOffset, IN UINTN DiskSize,
                         IN UINTN MemOffset, IN UINTN MemSize, IN EDIT_FILE_TYPE BufferType) {
  const EDIT_FILE_TYPE Type = mHexBufferImage.BufferType;
  // The savers run with the target's type in place. The old type is put back afterwards whether or
  // not the save worked.
  mHexBufferImage.BufferType = BufferType;
  EFI_STATUS Status = EFI_NOT_FOUND;
  switch (BufferType) {
    case FileTypeFileBuffer:
      Status = HexFileImageSave(FileName);
      break;
    case FileTypeDiskBuffer:
      Status = HexDiskImageSave(DiskName, DiskOffset, DiskSize);
      break;
    case FileTypeMemBuffer:
      Status = HexMemImageSave(MemOffset, MemSize);
      break;
    default:
      break;
  }
  mHexBufferImage.BufferType = Type;
  return Status;
}
