/*
 * Runs the hex editor's main loop and turns pointer and key input into cursor moves, selections
 * and commands. HexEditorInit opens the console, then the bars and the buffer. HexEditorKeyInput
 * then repeats one turn: save the state, handle the pointer, handle a key if there is one,
 * repaint. HexEditorRefresh finds what to repaint by comparing the live state with the saved one,
 * so the saving must come before any input. The loop ends when mHexEditorExit is set or memory
 * runs out, and HexEditorCleanup releases what was set up.
 */
#include <Library/UefiBootServicesTableLib.h>

#include "HexEditor.h"

constinit HEX_MAIN_EDITOR mHexMainEditor = {};
constinit HEX_MAIN_EDITOR mHexMainEditorBackup = {};
// Owns its pool buffer: HexEditorCleanup frees it when it is not null.
constinit HEX_CLIPBOARD mHexClipboard = {};
// TRUE until the first HexEditorRefresh has run, which makes it paint the title bar although
// nothing has changed yet.
constinit BOOLEAN mHexEditorFirst = FALSE;
constinit BOOLEAN mHexEditorExit = FALSE;
constinit BOOLEAN mHexEditorMouseAction = FALSE;

namespace {

// The rows stand in key order, F1 to F10. EditorMenuBarInit is given no count, so the row of zeros
// ends the table.
constexpr EDITOR_MENU_ROW kMenuItems[] = {
    {STR_HEXEDIT_LIBMENUBAR_GO_TO_OFFSET, STR_EDIT_LIBMENUBAR_F1, HexCommandGoToOffset},
    {STR_HEXEDIT_LIBMENUBAR_SAVE_BUFFER, STR_EDIT_LIBMENUBAR_F2, HexCommandSaveBuffer},
    {STR_EDIT_LIBMENUBAR_EXIT, STR_EDIT_LIBMENUBAR_F3, HexCommandExit},
    {STR_HEXEDIT_LIBMENUBAR_SELECT_START, STR_EDIT_LIBMENUBAR_F4, HexCommandSelectStart},
    {STR_HEXEDIT_LIBMENUBAR_SELECT_END, STR_EDIT_LIBMENUBAR_F5, HexCommandSelectEnd},
    {STR_HEXEDIT_LIBMENUBAR_CUT, STR_EDIT_LIBMENUBAR_F6, HexCommandCut},
    {STR_HEXEDIT_LIBMENUBAR_PASTE, STR_EDIT_LIBMENUBAR_F7, HexCommandPaste},
    {STR_HEXEDIT_LIBMENUBAR_OPEN_FILE, STR_EDIT_LIBMENUBAR_F8, HexCommandOpenFile},
    {STR_HEXEDIT_LIBMENUBAR_OPEN_DISK, STR_EDIT_LIBMENUBAR_F9, HexCommandOpenDisk},
    {STR_HEXEDIT_LIBMENUBAR_OPEN_MEMORY, STR_EDIT_LIBMENUBAR_F10, HexCommandOpenMemory},
    {0, 0, nullptr},
};

// Built at compile time and indexed by control character, the letter's place in the alphabet:
// Ctrl-D is 4, Ctrl-X is 24. Slots not set stay null, and an index beyond EDITOR_CONTROL_SLOTS
// would not compile.
consteval auto ControlTable() {
  // The array is wrapped in a struct because a function cannot return an array.
  struct {
    EDITOR_MENU_FUNCTION Slots[EDITOR_CONTROL_SLOTS];
  } Table{};
  Table.Slots[4] = HexCommandSelectEnd;     // Ctrl-D
  Table.Slots[5] = HexCommandHelp;          // Ctrl-E
  Table.Slots[7] = HexCommandGoToOffset;    // Ctrl-G
  Table.Slots[9] = HexCommandOpenDisk;      // Ctrl-I, also Tab
  Table.Slots[13] = HexCommandOpenMemory;   // Ctrl-M, also Enter
  Table.Slots[15] = HexCommandOpenFile;     // Ctrl-O
  Table.Slots[17] = HexCommandExit;         // Ctrl-Q
  Table.Slots[19] = HexCommandSaveBuffer;   // Ctrl-S
  Table.Slots[20] = HexCommandSelectStart;  // Ctrl-T
  Table.Slots[22] = HexCommandPaste;        // Ctrl-V
  Table.Slots[24] = HexCommandCut;          // Ctrl-X
  return Table;
}
constexpr auto kControlTable = ControlTable();

// The mouse of the previous loop turns: whether the button was down, and the drag it started.
constinit BOOLEAN mButtonDown = FALSE;
constinit BOOLEAN mFirstDown = FALSE;
constinit BOOLEAN mMouseDrag = FALSE;
// Where the button went down, counted from 1 like the selection; it becomes SelectStart once the
// pointer moves.
constinit UINTN mPressOffset = 0;
// TRUE while the length differs and the user has been told, so the message is not repeated at each
// key.
constinit BOOLEAN mLengthChange = FALSE;

// Screen columns counted from 1: the first digit of byte 1 is at 10 and the second digit of byte
// 16 at 57.
constexpr UINTN kFirstHexColumn = 10;
constexpr UINTN kLastHexColumn = 57;

// The value stays signed until it is known to be at least Low; a negative one cast earlier would
// end up at High.
UINTN Clamp(IN INTN Value, IN UINTN Low, IN UINTN High) {
  return Value < INTN(Low) ? Low : (UINTN(Value) > High ? High : UINTN(Value));
}

// The cursor goes to the byte under the pointer (a blank counts as the byte after it).
VOID MoveToPointer() {
  HEX_BUFFER_IMAGE &Image = mHexBufferImage;
  UINTN Byte = 0;
  BOOLEAN High = HexBufferColumnToByte(Image.MousePosition.Column, &Byte);
  // On a blank, take the next byte. Column 12 gives 2 / 3 + 2 = byte 2. The eighth byte is
  // followed by two blanks, at 33 and 34, which both give byte 9; behind them one column is taken
  // off, so 37 gives 26 / 3 + 2 = byte 10.
  if (Byte == 0) {
    const UINTN Column = Image.MousePosition.Column - kFirstHexColumn;
    Byte = Column < 24 ? Column / 3 + 2 : (Column == 24 ? 9 : (Column - 1) / 3 + 2);
    High = TRUE;
  }
  UINTN Row = Image.BufferPosition.Row + Image.MousePosition.Row - Image.DisplayPosition.Row;
  if (Row > Image.NumLines) {
    Row = Image.NumLines;
    High = TRUE;
  }
  HEX_EDITOR_LINE *Line = HexBufferLineAt(INTN(Row) - INTN(Image.BufferPosition.Row));
  if (Line == nullptr) {
    return;
  }
  // Past the line's end, a new click may land one place after the last byte, where bytes can be
  // added, but a drag stays on existing bytes. In a last line of 5 bytes, a click on byte 9 goes
  // to 6 and a drag to 5.
  if (Byte > Line->Size) {
    if (mButtonDown && Line->Size > 0) {
      Byte = Line->Size;
      High = FALSE;
    } else if (mButtonDown && Row > 1) {
      // The last line is empty, so a drag falls back to the line above, which is full.
      Row--;
      Byte = HEX_LINE_BYTES;
      High = FALSE;
    } else if (mButtonDown) {
      Byte = 1;
      High = TRUE;
    } else {
      Byte = Line->Size + 1;
      High = TRUE;
    }
  }
  HexBufferMovePosition(Row, Byte, High);
  // The pointer jumps to the place the cursor really took.
  Image.MousePosition = Image.DisplayPosition;
}

// Turns press, drag and release into a selection, using the cursor that MoveToPointer has just
// set. mButtonDown still holds the previous turn's state here. Pressing at byte 5 and dragging to
// 9 selects 5 to 9.
VOID FollowSelection(IN BOOLEAN Pressed, IN BOOLEAN Moved) {
  HEX_MAIN_EDITOR &Editor = mHexMainEditor;
  const UINTN OldStart = Editor.SelectStart;
  const UINTN OldEnd = Editor.SelectEnd;
  const UINTN Cursor = CursorSelectOffset();
  if (Pressed && !mButtonDown) {
    mPressOffset = Cursor;
    mFirstDown = TRUE;
  } else if (Pressed) {
    // The old selection is replaced only when the pointer moves with the button held, so a plain
    // click keeps it.
    if (!mMouseDrag && Moved && mFirstDown) {
      Editor.SelectStart = mPressOffset;
      Editor.SelectEnd = 0;
      mMouseDrag = TRUE;
    }
    if (mMouseDrag) {
      // A cursor before the start leaves the end unset but keeps the start, so dragging forward
      // again restores the block.
      Editor.SelectEnd = Cursor >= Editor.SelectStart ? Cursor : 0;
    }
  } else if (mMouseDrag) {
    if (HexBufferTotalSize() == 0) {
      Editor.SelectStart = 0;
    }
    Editor.SelectEnd = Cursor >= Editor.SelectStart ? Cursor : 0;
    // Released before the start: no block remains, so the start is dropped too.
    if (Editor.SelectEnd == 0) {
      Editor.SelectStart = 0;
    }
    mMouseDrag = FALSE;
    mFirstDown = FALSE;
  } else {
    mFirstDown = FALSE;
  }
  if (Editor.SelectStart != OldStart || Editor.SelectEnd != OldEnd) {
    mHexNeedRefresh = TRUE;
  }
}

VOID HandleMouse() {
  EDITOR_POINTER_MOVE Move;
  if (!EditorConsoleReadPointer(&mHexMainEditor.Console, &Move)) {
    return;
  }
  HEX_BUFFER_IMAGE &Image = mHexBufferImage;
  BOOLEAN Handled = FALSE;
  if (Move.Moved) {
    Image.MousePosition.Column =
        Clamp(INTN(Image.MousePosition.Column) + Move.Columns, kFirstHexColumn, kLastHexColumn);
    // Row 1 and the last screen row stay out of the pointer's reach.
    Image.MousePosition.Row =
        Clamp(INTN(Image.MousePosition.Row) + Move.Rows, 2, mHexMainEditor.Console.ScreenSize.Row - 1);
    Handled = TRUE;
  }
  if (Move.LeftButton) {
    MoveToPointer();
    // A release counts even without movement, or a drag would not be ended.
    Handled = TRUE;
  } else if (mButtonDown) {
    Handled = TRUE;
  }
  if (Handled) {
    FollowSelection(Move.LeftButton, Move.Moved);
    mHexEditorMouseAction = TRUE;
    mHexMouseNeedRefresh = TRUE;
  }
  // Updated last, because MoveToPointer and FollowSelection compare with the previous state.
  mButtonDown = Move.LeftButton;
}

// Control keys are tried first, then editing and cursor keys go to the buffer and function keys to
// the menu. What remains, such as Esc, is reported as unknown.
EFI_STATUS HandleKey(IN CONST EFI_KEY_DATA &Key) {
  mHexMouseNeedRefresh = TRUE;
  EditorStatusBarSetRefresh();
  if (EditorMenuBarDispatchControlKey(&Key) == EFI_SUCCESS) {
    return EFI_SUCCESS;
  }
  // Stops an unassigned key combination here, before it could reach the buffer as input.
  if (EditorKeyHasCommandModifier(&Key)) {
    EditorStatusBarSetString(u"Unknown Command");
    mHexMouseNeedRefresh = FALSE;
    return EFI_SUCCESS;
  }
  const UINT16 ScanCode = Key.Key.ScanCode;
  // Printable characters have scan code 0, so this range covers them together with the arrows,
  // Home, End, Insert, Delete and the page keys.
  if (ScanCode <= SCAN_PAGE_DOWN) {
    return HexBufferHandleKey(&Key.Key);
  }
  if (ScanCode >= SCAN_F1 && ScanCode <= SCAN_F12) {
    return EditorMenuBarDispatchFunctionKey(&Key.Key);
  }
  EditorStatusBarSetString(u"Unknown Command");
  mHexMouseNeedRefresh = FALSE;
  return EFI_SUCCESS;
}

// A disk or memory buffer is written back with the length it was read with; say so once when it changes.
VOID WatchLength() {
  const EDIT_FILE_TYPE Type = mHexBufferImage.BufferType;
  // Another kind of source was loaded in this turn, so the old warning no longer applies.
  if (Type != mHexBufferImageBackup.BufferType) {
    mLengthChange = FALSE;
    return;
  }
  if (Type != FileTypeDiskBuffer && Type != FileTypeMemBuffer) {
    return;
  }
  // A disk's size counts blocks: 2 blocks of 512 bytes make 1024.
  const UINTN Read = Type == FileTypeDiskBuffer ? mHexDiskImage.Size * mHexDiskImage.BlockSize : mHexMemImage.Size;
  const BOOLEAN Differs = HexBufferTotalSize() != Read;
  if (Differs && !mLengthChange) {
    EditorStatusBarSetString(u"Disk/Mem Buffer Length should not be changed");
  }
  mLengthChange = Differs;
}

}  // namespace

EFI_STATUS HexEditorInit() {
  mHexMainEditor = {&mHexBufferImage, {}, 1, 1};
  mHexMainEditorBackup = mHexMainEditor;
  // These variables outlive a run of the editor, so a new run must not inherit a held button or a
  // drag.
  mButtonDown = FALSE;
  mFirstDown = FALSE;
  mMouseDrag = FALSE;
  mLengthChange = FALSE;
  // Comes first because the input bar below needs the console's TextInputEx.
  EFI_STATUS Status = EditorConsoleOpen(&mHexMainEditor.Console);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (EFI_ERROR(EditorTitleBarInit(u"UEFI HEXEDIT"))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_HEXEDIT_INIT_FAILED_TITLEBAR, gDebug1PackageHandle);
    return EFI_LOAD_ERROR;
  }
  EditorControlKeyInit(kControlTable.Slots);
  if (EFI_ERROR(EditorMenuBarInit(kMenuItems))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_HEXEDIT_INIT_FAILED_MAINMENU, gDebug1PackageHandle);
    return EFI_LOAD_ERROR;
  }
  if (EFI_ERROR(EditorStatusBarInit())) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_HEXEDIT_INIT_FAILED_STATUSBAR, gDebug1PackageHandle);
    return EFI_LOAD_ERROR;
  }
  EditorInputBarInit(mHexMainEditor.Console.TextInputEx);
  if (EFI_ERROR(HexBufferInit())) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_HEXEDIT_INIT_FAILED_BUFFERIMAGE, gDebug1PackageHandle);
    return EFI_LOAD_ERROR;
  }
  mHexClipboard = {};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  ConOut->ClearScreen(ConOut);
  ConOut->EnableCursor(ConOut, TRUE);
  mHexEditorFirst = TRUE;
  mHexEditorExit = FALSE;
  mHexEditorMouseAction = FALSE;
  return EFI_SUCCESS;
}

VOID HexEditorCleanup() {
  EditorTitleBarCleanup();
  EditorMenuBarCleanup();
  EditorStatusBarCleanup();
  EditorInputBarCleanup();
  HexBufferCleanup();
  if (mHexClipboard.Buffer != nullptr) {
    PoolFree(mHexClipboard.Buffer);
  }
  mHexClipboard = {};
  // Null when the console was not opened, so there is nothing to close.
  if (mHexMainEditor.Console.TextInputEx != nullptr) {
    EditorConsoleClose(&mHexMainEditor.Console);
  }
}

EFI_STATUS HexEditorKeyInput() {
  EFI_STATUS Status = EFI_SUCCESS;
  do {
    // Reset each turn, so an error is reported once and does not carry over.
    Status = EFI_SUCCESS;
    mHexEditorMouseAction = FALSE;
    mHexMainEditorBackup.SelectStart = mHexMainEditor.SelectStart;
    mHexMainEditorBackup.SelectEnd = mHexMainEditor.SelectEnd;
    HexBufferBackup();
    HandleMouse();
    EFI_KEY_DATA Key;
    if (EditorConsolePollKey(&mHexMainEditor.Console, &Key)) {
      Status = HandleKey(Key);
      CONST CHAR16 *Text = EditorStatusBarGetString();
      // The general message is used only where the command left no text of its own.
      if (EFI_ERROR(Status) && Status != EFI_OUT_OF_RESOURCES && (Text == nullptr || Text[0] == u'\0')) {
        EditorStatusBarSetString(u"Disk Error. Try Again");
      }
      WatchLength();
    }
    // Out of memory skips the repaint and ends the loop; other errors let editing go on.
    if (Status != EFI_OUT_OF_RESOURCES) {
      HexEditorRefresh();
    }
  } while (!mHexEditorExit && Status != EFI_OUT_OF_RESOURCES);
  return Status;
}

EFI_STATUS HexEditorRefresh() {
  const HEX_BUFFER_IMAGE &Image = mHexBufferImage;
  const HEX_BUFFER_IMAGE &Backup = mHexBufferImageBackup;
  const EDITOR_POSITION Screen = mHexMainEditor.Console.ScreenSize;
  BOOLEAN NameChange = FALSE;
  CONST CHAR16 *Name = nullptr;
  UINTN Offset = 0;
  UINTN Size = 0;
  switch (Image.BufferType) {
    case FileTypeDiskBuffer:
      NameChange = mHexDiskImage.Offset != mHexDiskImageBackup.Offset || mHexDiskImage.Size != mHexDiskImageBackup.Size;
      Name = mHexDiskImage.Name;
      Offset = mHexDiskImage.Offset;
      Size = mHexDiskImage.Size;
      break;
    case FileTypeMemBuffer:
      NameChange = mHexMemImage.Offset != mHexMemImageBackup.Offset || mHexMemImage.Size != mHexMemImageBackup.Size;
      Offset = mHexMemImage.Offset;
      Size = mHexMemImage.Size;
      break;
    case FileTypeFileBuffer:
      // A missing name on either side counts as a change and is tested first, so StrCompare gets
      // two real strings.
      NameChange = mHexFileImage.FileName == nullptr || mHexFileImageBackup.FileName == nullptr ||
                   StrCompare(mHexFileImage.FileName, mHexFileImageBackup.FileName) != 0;
      Name = mHexFileImage.FileName;
      break;
    default:
      break;
  }
  const BOOLEAN ReadOnlyChange = mHexFileImage.ReadOnly != mHexFileImageBackup.ReadOnly;
  // Waits 50 microseconds in each turn of the polling loop.
  gBS->Stall(50);
  if (NameChange || mHexEditorFirst || Image.BufferType != Backup.BufferType || ReadOnlyChange ||
      Image.Modified != Backup.Modified) {
    EditorTitleBarRefresh(Name, Image.BufferType, mHexFileImage.ReadOnly, Image.Modified, Screen.Column, Screen.Row,
                          Offset, Size);
  }
  EditorStatusBarRefresh(Screen.Row, Screen.Column, UINTN(-1), UINTN(-1), FALSE);
  const EFI_STATUS Status = HexBufferRefresh();
  // Cleared only after the title bar test above has used it.
  mHexEditorFirst = FALSE;
  return Status;
}
