// The text editor: its document (a list of lines, each with the ending it had in the file), the cursor in file
// and screen positions, and the main editor around it. Row 1 of the screen is the title bar, rows 2 to
// ScreenRows - 1 show text, the last row is the status bar (the input bar while it prompts).
#pragma once

#include <Library/DebugLib.h>

#include "EditStrings.h"

inline constexpr UINTN LINE_LIST_SIGNATURE = 0x6C6C6565;  // "eell"

enum EDIT_LINE_ENDING : UINT32 {
  NoLineEnding = 0,  // none in the file, or made in the editor: the running ending is used
  LineEndingLf = 1,
  LineEndingCr = 2,
  LineEndingCrLf = 3,
  LineEndingLfCr = 4,
};

struct TEXT_EDITOR_LINE {
  UINTN Signature;
  CHAR16 *Buffer;   // always terminated
  UINTN Size;       // characters in use
  UINTN TotalSize;  // characters with room allocated (without the terminator)
  EDIT_LINE_ENDING Type;
  EFI_LIST_ENTRY Link;
};

struct EDIT_FILE_BUFFER {
  CHAR16 *FileName;
  EDIT_FILE_TYPE FileType;
  EFI_LIST_ENTRY *ListHead;
  TEXT_EDITOR_LINE *Lines;
  UINTN NumLines;
  EDITOR_POSITION DisplayPosition;
  EDITOR_POSITION FilePosition;
  EDITOR_POSITION MousePosition;
  EDITOR_POSITION LowVisibleRange;
  BOOLEAN FileModified;
  BOOLEAN ModeInsert;
  BOOLEAN ReadOnly;
  TEXT_EDITOR_LINE *CurrentLine;
};

struct EDIT_MAIN_EDITOR {
  EDIT_FILE_BUFFER *FileBuffer;
  EDITOR_CONSOLE Console;
  TEXT_EDITOR_LINE *CutLine;
};

extern EDIT_FILE_BUFFER mEditFileBuffer;
extern EDIT_FILE_BUFFER mEditFileBufferBackup;
extern EDIT_MAIN_EDITOR mEditMainEditor;
extern BOOLEAN mEditNeedRefresh;
extern BOOLEAN mEditOnlyLineNeedRefresh;
extern BOOLEAN mEditMouseNeedRefresh;
extern BOOLEAN mEditEditorFirst;
extern BOOLEAN mEditEditorExit;
extern BOOLEAN mEditEditorMouseAction;

inline TEXT_EDITOR_LINE *EditLineOf(IN EFI_LIST_ENTRY *Link) {
  auto *Line =
      reinterpret_cast<TEXT_EDITOR_LINE *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(TEXT_EDITOR_LINE, Link));
  ASSERT(Line->Signature == LINE_LIST_SIGNATURE);
  return Line;
}

// The document (FileBuffer.cpp).
EFI_STATUS EditBufferInit();
VOID EditBufferCleanup();
TEXT_EDITOR_LINE *EditBufferCreateLine();
VOID EditBufferFreeLines();
// A line record not yet in the list, holding a copy of Count characters of Text; NULL without memory.
TEXT_EDITOR_LINE *EditBufferNewLine(IN CONST CHAR16 *Text, IN UINTN Count, IN EDIT_LINE_ENDING Type);
VOID EditBufferFreeLine(IN TEXT_EDITOR_LINE *Line);
EFI_STATUS EditBufferRead(IN CONST CHAR16 *FileName, IN BOOLEAN Recover);
EFI_STATUS EditBufferSave(IN CONST CHAR16 *FileName);
EFI_STATUS EditBufferSetFileName(IN CONST CHAR16 *Name);
VOID EditBufferMovePosition(IN UINTN NewRow, IN UINTN NewColumn);
TEXT_EDITOR_LINE *EditBufferLineUp(IN UINTN Count, IN TEXT_EDITOR_LINE *Line);
TEXT_EDITOR_LINE *EditBufferLineDown(IN UINTN Count, IN TEXT_EDITOR_LINE *Line);
TEXT_EDITOR_LINE *EditBufferLineAt(IN INTN Offset);
VOID EditBufferScrollRight();
VOID EditBufferScrollLeft();
VOID EditBufferBackup();

// Editing (FileBufferEdit.cpp).
VOID EditLineDeleteAt(IN TEXT_EDITOR_LINE *Line, IN UINTN Position);
EFI_STATUS EditLineAppend(IN TEXT_EDITOR_LINE *Line, IN TEXT_EDITOR_LINE *Next);
// Replaces Length characters at index Start of Line with Replacement.
EFI_STATUS EditLineReplace(IN TEXT_EDITOR_LINE *Line, IN UINTN Start, IN UINTN Length, IN CONST CHAR16 *Replacement);
EFI_STATUS EditBufferInsertChar(IN CHAR16 Char);
EFI_STATUS EditBufferBackspace();
EFI_STATUS EditBufferDelete();
EFI_STATUS EditBufferReturn();
EFI_STATUS EditBufferSearch(IN CONST CHAR16 *SearchString, IN UINTN Offset);
// Replaces every SearchString from the cursor to the end of the file; text just put in is not searched again.
EFI_STATUS EditBufferReplaceAll(IN CONST CHAR16 *SearchString, IN CONST CHAR16 *Replacement);

// Painting (FileBufferPaint.cpp).
VOID EditBufferPrintLine(IN TEXT_EDITOR_LINE *Line, IN UINTN Row);
EFI_STATUS EditBufferRefresh();
VOID EditBufferRestorePosition();
VOID EditBufferRestoreMousePosition();

// The main editor (MainTextEditor.cpp) and its commands (EditCommands.cpp).
EFI_STATUS EditMainEditorInit();
VOID EditMainEditorCleanup();
EFI_STATUS EditMainEditorKeyInput();
EFI_STATUS EditMainRefresh();
EFI_STATUS EditCommandGoToLine();
EFI_STATUS EditCommandSaveFile();
EFI_STATUS EditCommandExit();
EFI_STATUS EditCommandSearch();
EFI_STATUS EditCommandSearchReplace();
EFI_STATUS EditCommandCutLine();
EFI_STATUS EditCommandPasteLine();
EFI_STATUS EditCommandOpenFile();
EFI_STATUS EditCommandSwitchFileType();
EFI_STATUS EditCommandHelp();

SHELL_STATUS EFIAPI EditCommandHandler(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
