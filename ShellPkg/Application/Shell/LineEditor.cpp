/*
 * Reads one edited line from the console into the caller's buffer. LineEditorRead sets up the
 * editor, then passes one key at a time to HandleChar or HandleScanCode until Enter, the history
 * list or an error ends the loop. Edits change Line, StringLen and StringCurPos first and then
 * call Show, which redraws from the changed position and corrects StartRow if the screen scrolled.
 * While editing, the code here keeps the buffer zero after StringLen and the cursor no further
 * than StringLen, and the redraw depends on both.
 */
#include "LineEditor.h"

#include <Library/BaseMemoryLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Shell.h"

namespace {

constexpr UINTN kMinimumBufferSize = 4;
constexpr UINTN kBlankChunk = 32;

// Editing keeps the loop going; Entered and Listed both end it, but Listed gives up the line.
enum class KeyOutcome { Editing, Entered, Listed };

struct ScreenPlace {
  UINTN Column;
  UINTN Row;
};

// Where character Index of the line is on screen; the last row holds whatever would lie below it.
ScreenPlace PlaceOf(const LINE_EDITOR &Editor, UINTN Index) {
  // Linear counts cells from the left edge of the start row. With 80 columns, a start at column 5
  // of row 3 and Index 160, it is 165: column 5 of row 5.
  const UINTN Linear = Editor.StartColumn + Index;
  const UINTN Row = Editor.StartRow + Linear / Editor.TotalColumn;
  return {Linear % Editor.TotalColumn, Row < Editor.TotalRow ? Row : Editor.TotalRow - 1};
}

VOID PlaceCursor(const LINE_EDITOR &Editor) {
  const ScreenPlace Place = PlaceOf(Editor, Editor.StringCurPos);
  gST->ConOut->SetCursorPosition(gST->ConOut, Place.Column, Place.Row);
}

VOID WriteBlanks(UINTN Count) {
  CHAR16 Blanks[kBlankChunk + 1];
  SetMem16(Blanks, kBlankChunk * sizeof(CHAR16), u' ');
  Blanks[kBlankChunk] = u'\0';
  // 40 blanks go out as 32 and 8. Only the last pass can be shorter, so the terminator never has
  // to be moved back.
  while (Count > 0) {
    const UINTN Now = Count < kBlankChunk ? Count : kBlankChunk;
    Blanks[Now] = u'\0';
    ShellWriteStdOut(Blanks);
    Count -= Now;
  }
}

// Shows the line from From on, blanking what lay beyond its new end, then puts the cursor in place. The text
// goes out as typed: the colour escapes of the print routines would turn a typed "%V" into a colour change
// and move everything after it.
VOID Show(LINE_EDITOR &Editor, UINTN From, UINTN OldLength) {
  const UINTN End = OldLength > Editor.StringLen ? OldLength : Editor.StringLen;
  if (End > From) {
    const ScreenPlace Place = PlaceOf(Editor, From);
    gST->ConOut->SetCursorPosition(gST->ConOut, Place.Column, Place.Row);
    ShellWriteStdOut(Editor.Line + From);
    WriteBlanks(End - Editor.StringLen);
    // Text that ran past the last row (or filled it to its end) has scrolled the line up.
    const UINTN EndRow = Editor.StartRow + (Editor.StartColumn + End) / Editor.TotalColumn;
    if (EndRow >= Editor.TotalRow) {
      // On 25 rows of 80 columns, a line starting at column 5 of row 24 with End 80 reaches row
      // 25: the screen moved up by one and StartRow becomes 23. Without this the next redraw would
      // land too low.
      const UINTN Scrolled = EndRow - (Editor.TotalRow - 1);
      Editor.StartRow = Scrolled < Editor.StartRow ? Editor.StartRow - Scrolled : 0;
    }
  }
  PlaceCursor(Editor);
}

VOID Type(LINE_EDITOR &Editor, CHAR16 Char) {
  const UINTN Position = Editor.StringCurPos;
  // Overwriting applies only inside the line; at its end a character is added in either mode.
  const bool Overwrite = !ShellInfoObject.LineEditInsert && Position < Editor.StringLen;
  // One place of MaxStr is kept for the terminator. A full line ignores added characters but still
  // lets existing ones be overwritten.
  if (Editor.StringLen >= Editor.MaxStr - 1 && !Overwrite) {
    return;
  }
  const UINTN OldLength = Editor.StringLen;
  if (!Overwrite) {
    // The ranges overlap, which CopyMem allows. The terminator is not moved, since the place after
    // the new end is already zero.
    CopyMem(Editor.Line + Position + 1, Editor.Line + Position, (Editor.StringLen - Position) * sizeof(CHAR16));
    ++Editor.StringLen;
  }
  Editor.Line[Position] = Char;
  Editor.StringCurPos = Position + 1;
  Show(Editor, Position, OldLength);
}

// Position must be below StringLen, or the count would wrap; the callers test the cursor first.
// Removing 1 from "abcd" moves 2 characters and gives "acd".
VOID RemoveAt(LINE_EDITOR &Editor, UINTN Position) {
  CopyMem(Editor.Line + Position, Editor.Line + Position + 1, (Editor.StringLen - Position - 1) * sizeof(CHAR16));
  --Editor.StringLen;
  Editor.Line[Editor.StringLen] = u'\0';
  Editor.StringCurPos = Position;
  Show(Editor, Position, Editor.StringLen + 1);
}

VOID MoveCursor(LINE_EDITOR &Editor, UINTN Position) {
  Editor.StringCurPos = Position;
  PlaceCursor(Editor);
}

// After Page Up or Down, the first other key brings back the live screen before it is handled.
VOID ShowLiveScreen() {
  CONSOLE_LOGGER_STATE *Logger = ShellInfoObject.ConsoleInfo;
  if (Logger == nullptr || Logger->CurrentStartRow == Logger->OriginalStartRow) {
    return;
  }
  Logger->OldConOut->ClearScreen(Logger->OldConOut);
  Logger->CurrentStartRow = Logger->OriginalStartRow;
  LoggerRepaint(Logger);
}

VOID ScrollBack(BOOLEAN Forward) {
  if (ShellInfoObject.ConsoleInfo != nullptr) {
    LoggerScrollPage(Forward, ShellInfoObject.ConsoleInfo);
  }
}

KeyOutcome HandleChar(LINE_EDITOR &Editor, CHAR16 Char) {
  switch (Char) {
    case CHAR_CARRIAGE_RETURN:
      // The cursor goes to the end first, so the line break cannot fall inside text that is still
      // on screen.
      MoveCursor(Editor, Editor.StringLen);
      ShellPrintAt(-1, -1, u"%N\n");
      return KeyOutcome::Entered;
    case CHAR_BACKSPACE:
      if (Editor.StringCurPos > 0) {
        RemoveAt(Editor, Editor.StringCurPos - 1);
      }
      return KeyOutcome::Editing;
    case CHAR_TAB:
      LineCompletionStep(&Editor);
      return KeyOutcome::Editing;
    default:
      if (Char >= u' ') {
        Type(Editor, Char);
      }
      return KeyOutcome::Editing;
  }
}

KeyOutcome HandleScanCode(LINE_EDITOR &Editor, UINT16 ScanCode) {
  switch (ScanCode) {
    case SCAN_UP:
    case SCAN_DOWN:
      LineHistoryStep(&Editor, ScanCode == SCAN_UP);
      break;
    case SCAN_RIGHT:
      if (Editor.StringCurPos < Editor.StringLen) {
        MoveCursor(Editor, Editor.StringCurPos + 1);
      }
      break;
    case SCAN_LEFT:
      if (Editor.StringCurPos > 0) {
        MoveCursor(Editor, Editor.StringCurPos - 1);
      }
      break;
    case SCAN_HOME:
      MoveCursor(Editor, 0);
      break;
    case SCAN_END:
      MoveCursor(Editor, Editor.StringLen);
      break;
    case SCAN_INSERT:
      // Kept in the shell's global state, so the mode carries over to the next line.
      ShellInfoObject.LineEditInsert = !ShellInfoObject.LineEditInsert;
      break;
    case SCAN_DELETE:
      if (Editor.StringCurPos < Editor.StringLen) {
        RemoveAt(Editor, Editor.StringCurPos);
      }
      break;
    case SCAN_PAGE_UP:
    case SCAN_PAGE_DOWN:
      ScrollBack(ScanCode == SCAN_PAGE_DOWN);
      break;
    case SCAN_F7:
      LineHistoryList(&Editor);
      return KeyOutcome::Listed;
    case SCAN_ESC:
      LineEditorReplaceTail(&Editor, 0, u"", 0, FALSE);
      break;
    default:
      break;
  }
  return KeyOutcome::Editing;
}

// EFI_NOT_READY (a key another reader took after the wait) only means waiting again.
EFI_STATUS ReadKey(EFI_INPUT_KEY *Key) {
  for (;;) {
    UINTN Index = 0;
    EFI_STATUS Status = gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &Index);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Status = gST->ConIn->ReadKeyStroke(gST->ConIn, Key);
    if (Status != EFI_NOT_READY) {
      return Status;
    }
  }
}

// The screen the line may use: it never runs into the last row. A console that reports no columns gives
// EFI_DEVICE_ERROR, as nothing could be placed on it.
EFI_STATUS StartEditor(LINE_EDITOR &Editor, CHAR16 *Line, UINTN BufferSize) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  EFI_STATUS Status = ConOut->QueryMode(ConOut, UINTN(ConOut->Mode->Mode), &Editor.TotalColumn, &Editor.TotalRow);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Editor.TotalColumn == 0 || Editor.TotalRow == 0) {
    return EFI_DEVICE_ERROR;
  }
  Editor.Line = Line;
  Editor.BufferSize = BufferSize;
  Editor.StartColumn = UINTN(ConOut->Mode->CursorColumn) % Editor.TotalColumn;
  Editor.StartRow =
      UINTN(ConOut->Mode->CursorRow) < Editor.TotalRow ? UINTN(ConOut->Mode->CursorRow) : Editor.TotalRow - 1;
  // The last row is left out. 25 rows of 80 columns and a start at column 5 give 24 * 80 - 5 =
  // 1915 places, terminator included; a one-row screen gives 1, so nothing can be typed.
  const UINTN Screen = (Editor.TotalRow - 1) * Editor.TotalColumn;
  const UINTN ScreenMax = Screen > Editor.StartColumn ? Screen - Editor.StartColumn : 1;
  Editor.MaxStr = BufferSize / sizeof(CHAR16) < ScreenMax ? BufferSize / sizeof(CHAR16) : ScreenMax;
  Editor.HistoryPos = &ShellInfoObject.LineHistory;
  return EFI_SUCCESS;
}

}  // namespace

// Position must not be past StringLen, or NULs would lie inside the line. The new text replaces
// everything from there on, and the cursor ends behind it.
VOID LineEditorReplaceTail(IN OUT LINE_EDITOR *Editor, IN UINTN Position, IN CONST CHAR16 *Text, IN UINTN Count,
                           IN BOOLEAN Quoted) {
  const UINTN OldLength = Editor->StringLen;
  // MaxStr 10 and Position 4 leave room for 5 characters, with the terminator's place kept; Put
  // drops the rest.
  const UINTN Room = Editor->MaxStr - 1 > Position ? Editor->MaxStr - 1 - Position : 0;
  UINTN Written = 0;
  auto Put = [&](CHAR16 Char) {
    if (Written < Room) {
      Editor->Line[Position + Written++] = Char;
    }
  };
  if (Quoted) {
    Put(u'"');
  }
  for (UINTN Index = 0; Index < Count; ++Index) {
    Put(Text[Index]);
  }
  if (Quoted) {
    Put(u'"');
  }
  const UINTN NewLength = Position + Written;
  if (OldLength > NewLength) {
    // Clears what the longer old text left behind, as later edits count on zeros after StringLen.
    ZeroMem(Editor->Line + NewLength, (OldLength - NewLength) * sizeof(CHAR16));
  }
  Editor->StringLen = NewLength;
  Editor->StringCurPos = NewLength;
  Show(*Editor, Position, OldLength);
}

// On success *BufferSize becomes the line's size in bytes, without a terminator or line end. A
// size below the minimum is answered before Buffer is checked, so it can be asked for with NULL.
EFI_STATUS EFIAPI LineEditorRead(IN EFI_FILE_PROTOCOL *, IN OUT UINTN *BufferSize, OUT VOID *Buffer) {
  if (BufferSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (*BufferSize < kMinimumBufferSize) {
    *BufferSize = kMinimumBufferSize;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ZeroMem(Buffer, *BufferSize);
  LINE_EDITOR Editor = {};
  EFI_STATUS Status = StartEditor(Editor, static_cast<CHAR16 *>(Buffer), *BufferSize);
  for (KeyOutcome Outcome = KeyOutcome::Editing; !EFI_ERROR(Status) && Outcome == KeyOutcome::Editing;) {
    EFI_INPUT_KEY Key = {};
    Status = ReadKey(&Key);
    if (EFI_ERROR(Status)) {
      break;
    }
    if (Key.ScanCode != SCAN_PAGE_UP && Key.ScanCode != SCAN_PAGE_DOWN) {
      ShowLiveScreen();
    }
    // Only Tab continues a completion; any other key ends it before being handled, even a page
    // key.
    if (Key.UnicodeChar != CHAR_TAB) {
      LineCompletionEnd(&Editor);
    }
    Outcome = Key.UnicodeChar != CHAR_NULL ? HandleChar(Editor, Key.UnicodeChar) : HandleScanCode(Editor, Key.ScanCode);
    if (Outcome == KeyOutcome::Listed) {
      // Drops the typed text, so the test after the loop clears the buffer and the caller gets an
      // empty line.
      Editor.StringLen = 0;
    }
  }
  LineCompletionEnd(&Editor);
  // A failure and an empty line both hand back a zeroed buffer and size 0, and neither enters the
  // history.
  if (EFI_ERROR(Status) || Editor.StringLen == 0) {
    ZeroMem(Buffer, *BufferSize);
    Editor.StringLen = 0;
  } else {
    LineHistoryAdd(Editor.Line, Editor.StringLen);
  }
  *BufferSize = Editor.StringLen * sizeof(CHAR16);
  return Status;
}
