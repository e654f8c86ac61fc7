/*
 * Runs the editor's main loop and joins the console, bars and document together.
 * EditMainEditorInit has to succeed before EditMainEditorKeyInput, and EditMainEditorCleanup
 * releases what was set up. A pass of the loop takes a snapshot of the document state, applies
 * pointer input and at most one key, then has EditMainRefresh compare the state with the snapshot
 * to decide what to redraw. Keys go to a menu command, to a text edit or to a cursor move, and the
 * handlers talk to the painting code through the shared mEdit flags.
 */
#include <Library/UefiBootServicesTableLib.h>

#include "TextEditor.h"

constinit EDIT_MAIN_EDITOR mEditMainEditor = {};
// Set by EditMainEditorInit to force a complete first paint; EditMainRefresh clears it once that
// is done.
constinit BOOLEAN mEditEditorFirst = FALSE;
// Tested at the end of a pass, so the pass in which it becomes TRUE still repaints.
constinit BOOLEAN mEditEditorExit = FALSE;
// TRUE during a pass with pointer input. EditBufferRestoreMousePosition then skips the repaint if
// the pointer's cell did not change.
constinit BOOLEAN mEditEditorMouseAction = FALSE;

namespace {

// The row of zeros closes the table. F9 and F11 share a command, and F10 and F12 have no row,
// though HandleKey passes them to the dispatcher as well.
constexpr EDITOR_MENU_ROW kMenuItems[] = {
    {STR_EDIT_LIBMENUBAR_GO_TO_LINE, STR_EDIT_LIBMENUBAR_F1, EditCommandGoToLine},
    {STR_EDIT_LIBMENUBAR_SAVE_FILE, STR_EDIT_LIBMENUBAR_F2, EditCommandSaveFile},
    {STR_EDIT_LIBMENUBAR_EXIT, STR_EDIT_LIBMENUBAR_F3, EditCommandExit},
    {STR_EDIT_LIBMENUBAR_SEARCH, STR_EDIT_LIBMENUBAR_F4, EditCommandSearch},
    {STR_EDIT_LIBMENUBAR_SEARCH_REPLACE, STR_EDIT_LIBMENUBAR_F5, EditCommandSearchReplace},
    {STR_EDIT_LIBMENUBAR_CUT_LINE, STR_EDIT_LIBMENUBAR_F6, EditCommandCutLine},
    {STR_EDIT_LIBMENUBAR_PASTE_LINE, STR_EDIT_LIBMENUBAR_F7, EditCommandPasteLine},
    {STR_EDIT_LIBMENUBAR_OPEN_FILE, STR_EDIT_LIBMENUBAR_F8, EditCommandOpenFile},
    {STR_EDIT_LIBMENUBAR_FILE_TYPE, STR_EDIT_LIBMENUBAR_F9, EditCommandSwitchFileType},
    {STR_EDIT_LIBMENUBAR_FILE_TYPE, STR_EDIT_LIBMENUBAR_F11, EditCommandSwitchFileType},
    {0, 0, nullptr},
};

// A slot's index is the letter's place in the alphabet: S is the 19th, so Ctrl-S is Slots[19].
// Slots not assigned here stay null. The array is wrapped in a struct because a function cannot
// return a bare array. Help has no row in kMenuItems and is bound here alone.
consteval auto ControlTable() {
  struct {
    EDITOR_MENU_FUNCTION Slots[EDITOR_CONTROL_SLOTS];
  } Table{};
  Table.Slots[5] = EditCommandHelp;             // Ctrl-E
  Table.Slots[6] = EditCommandSearch;           // Ctrl-F
  Table.Slots[7] = EditCommandGoToLine;         // Ctrl-G
  Table.Slots[11] = EditCommandCutLine;         // Ctrl-K
  Table.Slots[15] = EditCommandOpenFile;        // Ctrl-O
  Table.Slots[17] = EditCommandExit;            // Ctrl-Q
  Table.Slots[18] = EditCommandSearchReplace;   // Ctrl-R
  Table.Slots[19] = EditCommandSaveFile;        // Ctrl-S
  Table.Slots[20] = EditCommandSwitchFileType;  // Ctrl-T
  Table.Slots[21] = EditCommandPasteLine;       // Ctrl-U
  return Table;
}
constexpr auto kControlTable = ControlTable();

UINTN Smaller(IN UINTN A, IN UINTN B) {
  return A < B ? A : B;
}

// The lower bound is tested while Value is still signed. For -3 in 1..80 this gives 1; converted
// to UINTN first, -3 would be a huge number and give 80.
UINTN Clamp(IN INTN Value, IN UINTN Low, IN UINTN High) {
  return Value < INTN(Low) ? Low : (UINTN(Value) > High ? High : UINTN(Value));
}

// Up or down by Gap rows, the column held within the target line.
VOID MoveRows(IN INTN Gap) {
  // A target outside the document gives no line and the cursor stays, so callers that want to stop
  // at the first or last line must limit Gap themselves.
  TEXT_EDITOR_LINE *Target = EditBufferLineAt(Gap);
  if (Target != nullptr) {
    const EDITOR_POSITION At = mEditFileBuffer.FilePosition;
    // Size + 1 is the place after the last character: from column 10 onto a line of 4 characters
    // the cursor lands in column 5.
    EditBufferMovePosition(UINTN(INTN(At.Row) + Gap), Smaller(At.Column, Target->Size + 1));
  }
}

VOID HandleMouse() {
  EDITOR_POINTER_MOVE Move;
  // Move is read only after the call reports success. Without a movement or a click, both mouse
  // flags keep their values.
  if (!EditorConsoleReadPointer(&mEditMainEditor.Console, &Move) || (!Move.Moved && !Move.LeftButton)) {
    return;
  }
  EDIT_FILE_BUFFER &Buffer = mEditFileBuffer;
  const EDITOR_POSITION Screen = mEditMainEditor.Console.ScreenSize;
  if (Move.Moved) {
    Buffer.MousePosition.Column = Clamp(INTN(Buffer.MousePosition.Column) + Move.Columns, 1, Screen.Column);
    // Keeps the pointer on the text rows, off the title and status bars: 2..24 on a screen of 25
    // rows.
    Buffer.MousePosition.Row = Clamp(INTN(Buffer.MousePosition.Row) + Move.Rows, 2, Screen.Row - 1);
  }
  if (Move.LeftButton) {
    // Turns the clicked screen row into a file row by its distance from the cursor. With the
    // cursor on screen row 5 and file row 20, a click on row 10 gives 25 and one on row 2 gives
    // 17. Adding before subtracting avoids a negative step in unsigned arithmetic, and the limit
    // makes a click below the text select the last line.
    const UINTN Row =
        Smaller(Buffer.MousePosition.Row + Buffer.FilePosition.Row - Buffer.DisplayPosition.Row, Buffer.NumLines);
    TEXT_EDITOR_LINE *Line = EditBufferLineAt(INTN(Row) - INTN(Buffer.FilePosition.Row));
    if (Line != nullptr) {
      // The window may be scrolled sideways: if it starts at column 41, screen column 5 is file
      // column 45, held back to the end of a shorter line.
      EditBufferMovePosition(Row,
                             Smaller(Buffer.LowVisibleRange.Column + Buffer.MousePosition.Column - 1, Line->Size + 1));
      // Puts the pointer on the text cursor's cell, which differs from the clicked one when the
      // row or column was held back.
      Buffer.MousePosition = Buffer.DisplayPosition;
    }
  }
  mEditMouseNeedRefresh = TRUE;
  mEditEditorMouseAction = TRUE;
}

EFI_STATUS HandleCharacter(IN CHAR16 Char) {
  // Guards the edits below, as EditBufferInsertChar, EditBufferBackspace and EditBufferReturn do
  // not test ReadOnly themselves.
  if (mEditFileBuffer.ReadOnly) {
    EditorStatusBarSetString(u"Read Only File Can Not Be Modified");
    return EFI_SUCCESS;
  }
  switch (Char) {
    // Ignored without a message, unlike the characters refused in the default case.
    case CHAR_NULL:
    case CHAR_TAB:
      return EFI_SUCCESS;
    case CHAR_BACKSPACE:
      return EditBufferBackspace();
    case CHAR_LINEFEED:
    case CHAR_CARRIAGE_RETURN:
      return EditBufferReturn();
    default:
      if (Char >= 0x20 && Char <= 0x7F) {
        return EditBufferInsertChar(Char);
      }
      EditorStatusBarSetString(u"Unknown Command");
      return EFI_SUCCESS;
  }
}

EFI_STATUS HandleScanCode(IN UINT16 ScanCode) {
  EDIT_FILE_BUFFER &Buffer = mEditFileBuffer;
  const EDITOR_POSITION At = Buffer.FilePosition;
  // The title and status bars take the other two rows.
  const UINTN TextRows = mEditMainEditor.Console.ScreenSize.Row - 2;
  switch (ScanCode) {
    case SCAN_UP:
      MoveRows(-1);
      break;
    case SCAN_DOWN:
      MoveRows(1);
      break;
    case SCAN_RIGHT:
      EditBufferScrollRight();
      break;
    case SCAN_LEFT:
      EditBufferScrollLeft();
      break;
    case SCAN_HOME:
      EditBufferMovePosition(At.Row, 1);
      break;
    case SCAN_END:
      EditBufferMovePosition(At.Row, Buffer.CurrentLine->Size + 1);
      break;
    case SCAN_INSERT:
      // No flag is needed: EditMainRefresh sees that ModeInsert differs from the snapshot and
      // refreshes the status bar.
      Buffer.ModeInsert = !Buffer.ModeInsert;
      break;
    case SCAN_DELETE:
      return EditBufferDelete();
    case SCAN_PAGE_UP:
      // Limited to the rows above, since MoveRows ignores a target outside the file. With 23 text
      // rows, row 10 moves up 9 to row 1 and row 40 moves up 23 to row 17.
      MoveRows(-INTN(TextRows < At.Row ? TextRows : At.Row - 1));
      break;
    case SCAN_PAGE_DOWN:
      // The same limit towards the end: from row 20 of 30 lines, 30 < 43, so the step is 10 and
      // not 23.
      MoveRows(INTN(Buffer.NumLines < At.Row + TextRows ? Buffer.NumLines - At.Row : TextRows));
      break;
    default:
      EditorStatusBarSetString(u"Unknown Command");
      // Takes back the request made in HandleKey, since nothing moved.
      mEditMouseNeedRefresh = FALSE;
      break;
  }
  return EFI_SUCCESS;
}

EFI_STATUS HandleKey(IN CONST EFI_KEY_DATA &Key) {
  mEditMouseNeedRefresh = TRUE;
  EditorStatusBarSetRefresh();
  // Tried before the modifier test, which would otherwise turn down the Ctrl shortcuts as unknown
  // commands.
  if (EditorMenuBarDispatchControlKey(&Key) == EFI_SUCCESS) {
    return EFI_SUCCESS;
  }
  // Shift is how capitals are typed; any other modifier makes the key no character.
  if (EditorKeyHasCommandModifier(&Key)) {
    EditorStatusBarSetString(u"Unknown Command");
    mEditMouseNeedRefresh = FALSE;
    return EFI_SUCCESS;
  }
  const UINT16 ScanCode = Key.Key.ScanCode;
  // A key without a scan code carries its meaning in UnicodeChar.
  if (ScanCode == SCAN_NULL) {
    return HandleCharacter(Key.Key.UnicodeChar);
  }
  // One range test is enough because the scan codes of F1 to F12 are consecutive.
  if (ScanCode >= SCAN_F1 && ScanCode <= SCAN_F12) {
    return EditorMenuBarDispatchFunctionKey(&Key.Key);
  }
  return HandleScanCode(ScanCode);
}

}  // namespace

EFI_STATUS EditMainEditorInit() {
  // Comes first so that TextInputEx and CutLine are null if a later step fails;
  // EditMainEditorCleanup tests both. An error return from this function releases nothing that was
  // already set up.
  mEditMainEditor = {&mEditFileBuffer, {}, nullptr};
  EFI_STATUS Status = EditorConsoleOpen(&mEditMainEditor.Console);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (EFI_ERROR(EditorTitleBarInit(u"UEFI EDIT"))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_EDIT_MAIN_INIT_FAILED_TITLEBAR, gDebug1PackageHandle);
    return EFI_LOAD_ERROR;
  }
  EditorControlKeyInit(kControlTable.Slots);
  if (EFI_ERROR(EditorMenuBarInit(kMenuItems))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_EDIT_MAIN_INIT_FAILED_MAINMENU, gDebug1PackageHandle);
    return EFI_LOAD_ERROR;
  }
  if (EFI_ERROR(EditorStatusBarInit())) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_EDIT_MAIN_INIT_FAILED_STATUSBAR, gDebug1PackageHandle);
    return EFI_LOAD_ERROR;
  }
  // Needs the console to be open, as it is handed the console's TextInputEx.
  EditorInputBarInit(mEditMainEditor.Console.TextInputEx);
  if (EFI_ERROR(EditBufferInit())) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_EDIT_MAIN_INIT_FAILED_FILEBUFFER, gDebug1PackageHandle);
    return EFI_LOAD_ERROR;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  ConOut->ClearScreen(ConOut);
  ConOut->EnableCursor(ConOut, TRUE);
  mEditEditorFirst = TRUE;
  mEditEditorExit = FALSE;
  mEditEditorMouseAction = FALSE;
  return EFI_SUCCESS;
}

VOID EditMainEditorCleanup() {
  EditorTitleBarCleanup();
  EditorStatusBarCleanup();
  EditorInputBarCleanup();
  EditorMenuBarCleanup();
  EditBufferCleanup();
  // The cut line is held by the editor and not by the document's list, so it is freed separately.
  if (mEditMainEditor.CutLine != nullptr) {
    EditBufferFreeLine(mEditMainEditor.CutLine);
    mEditMainEditor.CutLine = nullptr;
  }
  // A null TextInputEx means there is no open console to close.
  if (mEditMainEditor.Console.TextInputEx != nullptr) {
    EditorConsoleClose(&mEditMainEditor.Console);
  }
}

EFI_STATUS EditMainEditorKeyInput() {
  EFI_STATUS Status = EFI_SUCCESS;
  do {
    Status = EFI_SUCCESS;
    mEditEditorMouseAction = FALSE;
    // Must precede the input handling: EditMainRefresh finds changes by comparing with this copy,
    // and a later one would hide them.
    EditBufferBackup();
    HandleMouse();
    EFI_KEY_DATA Key;
    if (EditorConsolePollKey(&mEditMainEditor.Console, &Key)) {
      Status = HandleKey(Key);
      CONST CHAR16 *Text = EditorStatusBarGetString();
      // The general message is used only if the failing command left no text of its own. Such
      // errors do not end the loop.
      if (EFI_ERROR(Status) && Status != EFI_OUT_OF_RESOURCES && (Text == nullptr || Text[0] == u'\0')) {
        EditorStatusBarSetString(u"Disk Error. Try Again");
      }
    }
    // Running out of memory ends the editor without another repaint, which would itself allocate
    // row buffers.
    if (Status != EFI_OUT_OF_RESOURCES) {
      EditMainRefresh();
    }
  } while (!mEditEditorExit && Status != EFI_OUT_OF_RESOURCES);
  return Status;
}

EFI_STATUS EditMainRefresh() {
  const EDIT_FILE_BUFFER &Buffer = mEditFileBuffer;
  const EDIT_FILE_BUFFER &Backup = mEditFileBufferBackup;
  const EDITOR_POSITION Screen = mEditMainEditor.Console.ScreenSize;
  // Waits 50 microseconds, a short pause between polls in a loop that otherwise runs without
  // stopping.
  gBS->Stall(50);
  // A missing name counts as a change, which also keeps null pointers away from StrCompare.
  const BOOLEAN NameChanged =
      Buffer.FileName == nullptr || Backup.FileName == nullptr || StrCompare(Buffer.FileName, Backup.FileName) != 0;
  if (mEditEditorFirst || NameChanged || Buffer.FileType != Backup.FileType ||
      Buffer.FileModified != Backup.FileModified || Buffer.ReadOnly != Backup.ReadOnly) {
    EditorTitleBarRefresh(Buffer.FileName, Buffer.FileType, Buffer.ReadOnly, Buffer.FileModified, Screen.Column,
                          Screen.Row, 0, 0);
    EditBufferRestorePosition();
  }
  const BOOLEAN Moved =
      Buffer.FilePosition.Row != Backup.FilePosition.Row || Buffer.FilePosition.Column != Backup.FilePosition.Column;
  // The status bar shows the cursor position and insert mode, so a change in either calls for new
  // text there.
  if (mEditEditorFirst || Moved || Buffer.ModeInsert != Backup.ModeInsert) {
    EditorStatusBarSetRefresh();
  }
  EditorStatusBarRefresh(Screen.Row, Screen.Column, Buffer.FilePosition.Row, Buffer.FilePosition.Column,
                         Buffer.ModeInsert);
  EditBufferRestorePosition();
  // Runs before mEditEditorFirst is cleared, because it reads that flag to paint the whole text
  // area the first time.
  const EFI_STATUS Status = EditBufferRefresh();
  mEditEditorFirst = FALSE;
  return Status;
}
