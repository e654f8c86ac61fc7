// The hex editor: the bytes being edited in lines of 16 (the last line holds 0 to 15, so there is always room
// for one more byte), the cursor on a nibble, the three sources a buffer comes from and goes back to (a file,
// blocks of a block device, memory through CPU I/O) and the main editor with its block selection and clipboard.
// A text row shows the offset in columns 0-8, byte i at 9 + 3i (10 + 3i after the eighth) and the bytes as
// characters in columns 59-74.
#pragma once

#include <Library/DebugLib.h>
#include <Protocol/CpuIo2.h>

#include "HexEditStrings.h"

inline constexpr UINTN HEX_LINE_SIGNATURE = 0x6C6C6565;  // "eell"
inline constexpr UINTN HEX_LINE_BYTES = 16;

struct HEX_EDITOR_LINE {
  UINTN Signature;
  UINT8 Buffer[HEX_LINE_BYTES];
  UINTN Size;
  EFI_LIST_ENTRY Link;
};

struct HEX_FILE_IMAGE {
  CHAR16 *FileName;
  UINTN Size;
  BOOLEAN ReadOnly;
};

struct HEX_DISK_IMAGE {
  CHAR16 *Name;
  UINTN BlockSize;
  UINTN Size;    // blocks
  UINTN Offset;  // first block
};

struct HEX_MEM_IMAGE {
  EFI_CPU_IO2_PROTOCOL *IoFncs;
  UINTN Offset;
  UINTN Size;
};

struct HEX_BUFFER_IMAGE {
  EFI_LIST_ENTRY *ListHead;
  HEX_EDITOR_LINE *Lines;
  UINTN NumLines;
  HEX_EDITOR_LINE *CurrentLine;
  EDITOR_POSITION DisplayPosition;
  EDITOR_POSITION MousePosition;
  EDITOR_POSITION BufferPosition;  // line, byte in the line
  UINTN LowVisibleRow;
  BOOLEAN HighBits;
  BOOLEAN Modified;
  EDIT_FILE_TYPE BufferType;
  HEX_FILE_IMAGE *FileImage;
  HEX_DISK_IMAGE *DiskImage;
  HEX_MEM_IMAGE *MemImage;
};

struct HEX_MAIN_EDITOR {
  HEX_BUFFER_IMAGE *BufferImage;
  EDITOR_CONSOLE Console;
  UINTN SelectStart;  // 1-based offsets of the selected block's first and last bytes; 0: not set
  UINTN SelectEnd;
};

struct HEX_CLIPBOARD {
  UINT8 *Buffer;
  UINTN Size;
};

extern HEX_BUFFER_IMAGE mHexBufferImage;
extern HEX_BUFFER_IMAGE mHexBufferImageBackup;
extern HEX_FILE_IMAGE mHexFileImage;
extern HEX_FILE_IMAGE mHexFileImageBackup;
extern HEX_DISK_IMAGE mHexDiskImage;
extern HEX_DISK_IMAGE mHexDiskImageBackup;
extern HEX_MEM_IMAGE mHexMemImage;
extern HEX_MEM_IMAGE mHexMemImageBackup;
extern HEX_MAIN_EDITOR mHexMainEditor;
extern HEX_MAIN_EDITOR mHexMainEditorBackup;
extern HEX_CLIPBOARD mHexClipboard;
extern BOOLEAN mHexNeedRefresh;
extern BOOLEAN mHexOnlyLineNeedRefresh;
extern BOOLEAN mHexMouseNeedRefresh;
extern BOOLEAN mHexEditorFirst;
extern BOOLEAN mHexEditorExit;
extern BOOLEAN mHexEditorMouseAction;

inline HEX_EDITOR_LINE *HexLineOf(IN EFI_LIST_ENTRY *Link) {
  auto *Line = reinterpret_cast<HEX_EDITOR_LINE *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(HEX_EDITOR_LINE, Link));
  ASSERT(Line->Signature == HEX_LINE_SIGNATURE);
  return Line;
}

// The cursor's byte offset from 0.
inline UINTN HexCursorOffset() {
  return (mHexBufferImage.BufferPosition.Row - 1) * HEX_LINE_BYTES + mHexBufferImage.BufferPosition.Column - 1;
}

// The cursor's byte offset from 1, as the selection counts.
inline UINTN CursorSelectOffset() {
  return HexCursorOffset() + 1;
}

// The buffer (BufferImage.cpp).
EFI_STATUS HexBufferInit();
VOID HexBufferCleanup();
HEX_EDITOR_LINE *HexBufferCreateLine();
VOID HexBufferFreeLines();
EFI_STATUS HexBufferFromBytes(IN CONST UINT8 *Bytes, IN UINTN Count);
// Copies the buffer's bytes in order into Buffer, at most Count of them; the bytes copied.
UINTN HexBufferToBytes(OUT UINT8 *Buffer, IN UINTN Count);
UINTN HexBufferTotalSize();
HEX_EDITOR_LINE *HexBufferLineAt(IN INTN Offset);
VOID HexBufferMovePosition(IN UINTN NewRow, IN UINTN NewColumn, IN BOOLEAN HighBits);
// Moves to a byte offset from 0 (the line of it made current first).
VOID HexBufferMoveToOffset(IN UINTN Offset, IN BOOLEAN HighBits);
BOOLEAN HexBufferColumnToByte(IN UINTN Column, OUT UINTN *Byte);
BOOLEAN HexBufferInSelection(IN UINTN Row, IN UINTN Column);
VOID HexBufferBackup();
EFI_STATUS HexBufferHandleKey(IN CONST EFI_INPUT_KEY *Key);
EFI_STATUS HexBufferDeleteBytes(IN UINTN Position, IN UINTN Count, OUT UINT8 *Deleted OPTIONAL);
// Puts Count bytes in front of the byte at Position; the cursor stays on that byte.
EFI_STATUS HexBufferInsertBytes(IN UINTN Position, IN CONST UINT8 *Bytes, IN UINTN Count);
// Sets the buffer from the source's bytes: positions reset, and unless Recover "%d Lines Read" and no selection.
EFI_STATUS HexBufferTakeBytes(IN CONST UINT8 *Bytes, IN UINTN Count, IN BOOLEAN Recover);
EFI_STATUS HexBufferRead(IN CONST CHAR16 *FileName, IN CONST CHAR16 *DiskName, IN UINTN DiskOffset, IN UINTN DiskSize,
                         IN UINTN MemOffset, IN UINTN MemSize, IN EDIT_FILE_TYPE BufferType, IN BOOLEAN Recover);
EFI_STATUS HexBufferSave(IN CONST CHAR16 *FileName, IN CONST CHAR16 *DiskName, IN UINTN DiskOffset, IN UINTN DiskSize,
                         IN UINTN MemOffset, IN UINTN MemSize, IN EDIT_FILE_TYPE BufferType);

// Painting (BufferImagePaint.cpp).
EFI_STATUS HexBufferRefresh();
VOID HexBufferRestorePosition();
VOID HexBufferRestoreMousePosition();

// The sources (FileImage.cpp, DiskImage.cpp, MemImage.cpp).
EFI_STATUS HexFileImageSetName(IN CONST CHAR16 *Name);
EFI_STATUS HexFileImageRead(IN CONST CHAR16 *FileName, IN BOOLEAN Recover);
EFI_STATUS HexFileImageSave(IN CONST CHAR16 *FileName);
EFI_STATUS HexDiskImageRead(IN CONST CHAR16 *DeviceName, IN UINTN Offset, IN UINTN Size, IN BOOLEAN Recover);
EFI_STATUS HexDiskImageSave(IN CONST CHAR16 *DeviceName, IN UINTN Offset, IN UINTN Size);
EFI_STATUS HexMemImageRead(IN UINTN Offset, IN UINTN Size, IN BOOLEAN Recover);
EFI_STATUS HexMemImageSave(IN UINTN Offset, IN UINTN Size);
// Whether a memory range lies below the 4 GiB boundary: Size at least 1 and Offset + Size - 1 <= 0xFFFFFFFF.
BOOLEAN HexMemRangeIsValid(IN UINT64 Offset, IN UINT64 Size);

// The main editor (MainHexEditor.cpp) and its commands (HexEditCommands.cpp).
EFI_STATUS HexEditorInit();
VOID HexEditorCleanup();
EFI_STATUS HexEditorKeyInput();
EFI_STATUS HexEditorRefresh();
EFI_STATUS HexCommandGoToOffset();
EFI_STATUS HexCommandSaveBuffer();
EFI_STATUS HexCommandExit();
EFI_STATUS HexCommandSelectStart();
EFI_STATUS HexCommandSelectEnd();
EFI_STATUS HexCommandCut();
EFI_STATUS HexCommandPaste();
EFI_STATUS HexCommandOpenFile();
EFI_STATUS HexCommandOpenDisk();
EFI_STATUS HexCommandOpenMemory();
EFI_STATUS HexCommandHelp();

SHELL_STATUS EFIAPI HexEditCommandHandler(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
