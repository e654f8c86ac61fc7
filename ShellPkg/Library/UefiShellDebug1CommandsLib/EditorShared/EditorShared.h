// The screen parts both editors share. Only one editor runs at a time, so each part is a set of module values
// that the running editor starts and cleans up: the title bar on the first row, the status bar on the last,
// the input bar that prompts on the last row, and the menu bar, which paints nothing and dispatches function
// keys by row and Ctrl keys through a table of 27 slots indexed by the control code.
#pragma once

#include <Protocol/SimplePointer.h>
#include <Protocol/SimpleTextInEx.h>

#include "EditorShared/EditorList.h"

#include "UefiShellDebug1CommandsLib.h"

// A screen or file position, both counted from 1.
struct EDITOR_POSITION {
  UINTN Row;
  UINTN Column;
};

using EDITOR_MENU_FUNCTION = EFI_STATUS (*)();

// One row of an editor's menu: a function key selects a row by position (F1 the first); a row without a
// function ends the table.
struct EDITOR_MENU_ROW {
  EFI_STRING_ID NameToken;
  EFI_STRING_ID FunctionKeyToken;
  EDITOR_MENU_FUNCTION Function;
};

inline constexpr UINTN EDITOR_CONTROL_SLOTS = 27;
using EDITOR_CONTROL_TABLE = EDITOR_MENU_FUNCTION[EDITOR_CONTROL_SLOTS];

// The type the title bar shows: the text editor's encodings and the hex editor's sources in one numbering.
enum EDIT_FILE_TYPE : UINT32 {
  FileTypeNone = 0,
  FileTypeAscii = 1,
  FileTypeUnicode = 2,
  FileTypeDiskBuffer = 3,
  FileTypeMemBuffer = 4,
  FileTypeFileBuffer = 5,
};

// The strings of the bars and of the menu rows both editors share.
enum : EFI_STRING_ID {
  STR_EDIT_LIBINPUTBAR_MAININPUTBAR = 7,
  STR_EDIT_LIBMENUBAR_EXIT = 10,
  STR_EDIT_LIBMENUBAR_F1 = 17,
  STR_EDIT_LIBMENUBAR_F2,
  STR_EDIT_LIBMENUBAR_F3,
  STR_EDIT_LIBMENUBAR_F4,
  STR_EDIT_LIBMENUBAR_F5,
  STR_EDIT_LIBMENUBAR_F6,
  STR_EDIT_LIBMENUBAR_F7,
  STR_EDIT_LIBMENUBAR_F8,
  STR_EDIT_LIBMENUBAR_F9,
  STR_EDIT_LIBMENUBAR_F10,
  STR_EDIT_LIBMENUBAR_F11,
};

inline constexpr HiiBuild::StringEntry kEditorBarStrings[] = {
    {STR_EDIT_LIBINPUTBAR_MAININPUTBAR, u"%s"},
    {STR_EDIT_LIBMENUBAR_EXIT, u"Exit"},
    {STR_EDIT_LIBMENUBAR_F1, u"F1"},
    {STR_EDIT_LIBMENUBAR_F2, u"F2"},
    {STR_EDIT_LIBMENUBAR_F3, u"F3"},
    {STR_EDIT_LIBMENUBAR_F4, u"F4"},
    {STR_EDIT_LIBMENUBAR_F5, u"F5"},
    {STR_EDIT_LIBMENUBAR_F6, u"F6"},
    {STR_EDIT_LIBMENUBAR_F7, u"F7"},
    {STR_EDIT_LIBMENUBAR_F8, u"F8"},
    {STR_EDIT_LIBMENUBAR_F9, u"F9"},
    {STR_EDIT_LIBMENUBAR_F10, u"F10"},
    {STR_EDIT_LIBMENUBAR_F11, u"F11"},
};

// The bars' colours from the console's attribute A: the title swaps its nibbles, the status and input bars
// swap them into a background without its bright bit.
inline UINTN EditorTitleAttribute(IN UINTN A) {
  return ((A << 4) & 0x7F) | ((A >> 4) & 0x0F);
}
inline UINTN EditorBarAttribute(IN UINTN A) {
  return ((A << 4) & 0x7F) | ((A >> 4) & 0x07);
}

// Whether a key's shift state reports a modifier other than Shift (Ctrl, Alt, logo, menu, system request).
BOOLEAN EditorKeyHasCommandModifier(IN CONST EFI_KEY_DATA *Key);

EFI_STATUS EditorTitleBarInit(IN CONST CHAR16 *Prompt);
// Paints row 1: the title, and with a FileName its last component, the type (with ReadOnly), the disk or memory
// range and "Modified".
VOID EditorTitleBarRefresh(IN CONST CHAR16 *FileName OPTIONAL, IN EDIT_FILE_TYPE FileType, IN BOOLEAN ReadOnly,
                           IN BOOLEAN Modified, IN UINTN LastCol, IN UINTN LastRow, IN UINTN Offset, IN UINTN Size);
VOID EditorTitleBarCleanup();

EFI_STATUS EditorStatusBarInit();
EFI_STATUS EditorStatusBarSetString(IN CONST CHAR16 *Text);
// Marks the bar for painting at the next refresh; a text not set since then is cleared.
VOID EditorStatusBarSetRefresh();
CONST CHAR16 *EditorStatusBarGetString();
// Paints the last row when marked or changed: the status text (after the file position unless FileRow or
// FileColumn is (UINTN)-1) and, LastCol - 21 columns in, the INS/OVR field and the help key.
EFI_STATUS EditorStatusBarRefresh(IN UINTN LastRow, IN UINTN LastCol, IN UINTN FileRow, IN UINTN FileCol,
                                  IN BOOLEAN InsertMode);
VOID EditorStatusBarCleanup();

EFI_STATUS EditorMenuBarInit(IN CONST EDITOR_MENU_ROW *Items);
EFI_STATUS EditorControlKeyInit(IN CONST EDITOR_MENU_FUNCTION *Table);
// F1 runs the first row's command; a key past the rows sets "Unknown Command".
EFI_STATUS EditorMenuBarDispatchFunctionKey(IN CONST EFI_INPUT_KEY *Key);
// EFI_SUCCESS when the key is a Ctrl key whose slot holds a command (run, its status dropped), else EFI_NOT_FOUND.
EFI_STATUS EditorMenuBarDispatchControlKey(IN CONST EFI_KEY_DATA *KeyData);
VOID EditorMenuBarCleanup();

VOID EditorInputBarInit(IN EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *TextInEx);
EFI_STATUS EditorInputBarSetPrompt(IN CONST CHAR16 *Str);
EFI_STATUS EditorInputBarSetStringSize(IN UINTN Size);
// Prompts on the last row until Enter (EFI_SUCCESS) or ESC (EFI_NOT_READY, the answer empty). A "Yes/No"
// prompt ends with the first character typed and does not show it.
EFI_STATUS EditorInputBarRun(IN UINTN LastRow, IN UINTN LastColumn);
CONST CHAR16 *EditorInputBarGetString();
VOID EditorInputBarCleanup();

// The console an editor runs on: what it found at start (and puts back at the end), its keyboard and pointer.
struct EDITOR_CONSOLE {
  UINTN ColorAttributes;
  EDITOR_POSITION ScreenSize;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *TextInputEx;
  BOOLEAN MouseSupported;
  EFI_SIMPLE_POINTER_PROTOCOL *MouseInterface;
  INT32 MouseAccumulatorX;
  INT32 MouseAccumulatorY;
  INT32 SavedMode;
  UINTN SavedAttribute;
};

// Notes the attribute, mode and size, finds the keyboard (required) and a pointer (optional).
EFI_STATUS EditorConsoleOpen(OUT EDITOR_CONSOLE *Console);
// The mode and attribute back as they were, and a clear screen.
VOID EditorConsoleClose(IN CONST EDITOR_CONSOLE *Console);
// The pointer's movement since the last call in text cells; FALSE when the pointer has no new state.
struct EDITOR_POINTER_MOVE {
  INT32 Columns;
  INT32 Rows;
  BOOLEAN Moved;
  BOOLEAN LeftButton;
};
BOOLEAN EditorConsoleReadPointer(IN OUT EDITOR_CONSOLE *Console, OUT EDITOR_POINTER_MOVE *Move);
// A key when one is waiting; never waits.
BOOLEAN EditorConsolePollKey(IN CONST EDITOR_CONSOLE *Console, OUT EFI_KEY_DATA *Key);

// Asks Prompt (a "Yes/No" prompt, one hidden character) until the answer is one of Choices (lower case;
// upper case is taken too); the answer in lower case, or 0 for ESC.
CHAR16 EditorAskChoice(IN CONST EDITOR_CONSOLE *Console, IN CONST CHAR16 *Prompt, IN CONST CHAR16 *Choices);
// Asks Prompt for up to Size characters: EFI_SUCCESS with the answer in EditorInputBarGetString, EFI_NOT_READY
// for ESC, EFI_OUT_OF_RESOURCES.
EFI_STATUS EditorAskText(IN CONST EDITOR_CONSOLE *Console, IN CONST CHAR16 *Prompt, IN UINTN Size);
// The "File to Save: [name]" prompt, cut to 50 characters ending in "...]"; a pool text or NULL.
CHAR16 *EditorSavePrompt(IN CONST CHAR16 *FileName);
// Prints the help lines (ended by 0) from the second row down and waits for Ctrl-W.
VOID EditorShowHelp(IN CONST EDITOR_CONSOLE *Console, IN CONST EFI_STRING_ID *Lines);

// For a name the first open did not find: whether a file of that name could be created, found by creating it
// and deleting it again. A file that turns out to exist (an open that failed for want of memory, say) is left
// as it is and EFI_ACCESS_DENIED returned, so that the probe never deletes anything it did not make.
EFI_STATUS EditorProbeNewFile(IN CONST CHAR16 *FileName);

// Writes a new FileName through Write (given the open new file, a side file beside it) and only then puts it
// in the old one's place: by renames where the firmware can, else by deleting the old one and copying the new
// one under its name. At every step one whole version is on the volume: the old file, or the new one under
// FileName or (when the copy fails) under its side name. Attributes are the new file's.
enum EDITOR_REPLACE_STEP : UINT32 {
  EditorReplaceDone,
  EditorReplaceCreate,  // the new file could not be created
  EditorReplaceWrite,   // Write failed (its status is returned)
  EditorReplaceSwap,    // the new file could not take the old one's place
};
using EDITOR_FILE_WRITER = EFI_STATUS (*)(IN SHELL_FILE_HANDLE File, IN VOID *Context);
EFI_STATUS EditorReplaceFile(IN CONST CHAR16 *FileName, IN UINT64 Attributes, IN EDITOR_FILE_WRITER Write,
                             IN VOID *Context, OUT EDITOR_REPLACE_STEP *Failed);
