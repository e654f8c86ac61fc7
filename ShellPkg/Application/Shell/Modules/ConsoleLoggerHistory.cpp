// The scroll-back history: recording what the console shows, and showing earlier screens again.
#include "ConsoleLogger.h"

#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

UINTN TotalRows(CONST CONSOLE_LOGGER_STATE *Info) {
  return Info->RowsPerScreen * Info->ScreenCount;
}
// The two extra characters let PrintRun put its NUL at Text[ScreenColumns] when a run reaches the
// end of the row. With 80 columns, text row 3 starts at character 246 and attribute row 3 at cell
// 240.
UINTN TextStride(CONST CONSOLE_LOGGER_STATE *Info) {
  return Info->ScreenColumns + 2;
}
CHAR16 *TextRow(CONSOLE_LOGGER_STATE *Info, UINTN Row) {
  return Info->TextHistory + Row * TextStride(Info);
}
INT32 *AttribRow(CONSOLE_LOGGER_STATE *Info, UINTN Row) {
  return Info->AttribHistory + Row * Info->ScreenColumns;
}

// Moves the history cursor down a row and leaves its column alone. With 25 rows and 3 screens, a
// feed on row 24 of the first screen moves the live screen's start from 0 to 1 and the cursor to
// row 25. On row 74, the last, the contents move up instead and the cursor stays.
VOID LineFeed(CONSOLE_LOGGER_STATE *Info) {
  EFI_SIMPLE_TEXT_OUTPUT_MODE *Mode = &Info->HistoryMode;
  const UINTN Row = UINTN(Mode->CursorRow);
  if (Row + 1 < TotalRows(Info)) {
    if (Row == Info->OriginalStartRow + Info->RowsPerScreen - 1) {
      ++Info->OriginalStartRow;
      // Moved along with the live screen, so the distance scrolled back stays the same.
      ++Info->CurrentStartRow;
    }
    Mode->CursorRow = INT32(Row + 1);
    return;
  }
  // The oldest row leaves the history.
  CopyMem(Info->TextHistory, TextRow(Info, 1), (TotalRows(Info) - 1) * TextStride(Info) * sizeof(CHAR16));
  // Text and attributes must shift together to keep each cell's colour. Source and destination
  // overlap, which CopyMem allows.
  CopyMem(Info->AttribHistory, AttribRow(Info, 1), (TotalRows(Info) - 1) * Info->ScreenColumns * sizeof(INT32));
  LoggerBlankRows(Info, Row, Mode->Attribute);
}

// Prints one run of cells that share an attribute; the history's text is ended at the run for the call.
EFI_STATUS PrintRun(CONSOLE_LOGGER_STATE *Info, CHAR16 *Text, UINTN Start, UINTN End, INT32 Attribute, UINTN Row) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = Info->OldConOut;
  Out->SetAttribute(Out, UINTN(Attribute));
  Out->SetCursorPosition(Out, Start, Row);
  // Text[End] can be the first cell of the next run, so it has to be put back after the call.
  const CHAR16 Kept = Text[End];
  Text[End] = u'\0';
  const EFI_STATUS Status = Out->OutputString(Out, Text + Start);
  Text[End] = Kept;
  return Status;
}

// Splits the row into runs of equal attribute, because the console applies one attribute per call.
// "AB" in one attribute followed by "C" in another prints as cells 0 to 1, then cell 2.
EFI_STATUS RepaintRow(CONSOLE_LOGGER_STATE *Info, UINTN ScreenRow) {
  CHAR16 *Text = TextRow(Info, Info->CurrentStartRow + ScreenRow);
  const INT32 *Attrib = AttribRow(Info, Info->CurrentStartRow + ScreenRow);
  // The bottom-right cell is left out: printing it would scroll the screen.
  const UINTN Columns = ScreenRow + 1 == Info->RowsPerScreen ? Info->ScreenColumns - 1 : Info->ScreenColumns;
  EFI_STATUS Result = EFI_SUCCESS;
  for (UINTN Start = 0; Start < Columns;) {
    // Cells not written since the buffers were allocated are still NUL and would end the string,
    // so they are stepped over.
    if (Text[Start] == u'\0') {
      ++Start;
      continue;
    }
    UINTN End = Start + 1;
    while (End < Columns && Text[End] != u'\0' && Attrib[End] == Attrib[Start]) {
      ++End;
    }
    const EFI_STATUS Status = PrintRun(Info, Text, Start, End, Attrib[Start], ScreenRow);
    // An error does not stop the row; the last one seen is returned.
    Result = EFI_ERROR(Status) ? Status : Result;
    Start = End;
  }
  return Result;
}

}  // namespace

VOID LoggerFreeBuffers(IN OUT CONSOLE_LOGGER_STATE *Info) {
  if (Info->TextHistory != nullptr) {
    PoolFree(Info->TextHistory);
  }
  if (Info->AttribHistory != nullptr) {
    PoolFree(Info->AttribHistory);
  }
  // NULL pointers make a second call harmless and tell the recording and repainting functions that
  // there is no history.
  Info->TextHistory = nullptr;
  Info->AttribHistory = nullptr;
  Info->BufferSize = 0;
  Info->AttribSize = 0;
}

VOID LoggerBlankRows(IN OUT CONSOLE_LOGGER_STATE *ConsoleInfo, IN UINTN FirstRow, IN INT32 Attribute) {
  // LoggerClearScreen can come here after the buffers could not be made.
  if (ConsoleInfo->TextHistory == nullptr) {
    return;
  }
  for (UINTN Row = FirstRow; Row < TotalRows(ConsoleInfo); ++Row) {
    CHAR16 *Text = TextRow(ConsoleInfo, Row);
    INT32 *Attrib = AttribRow(ConsoleInfo, Row);
    for (UINTN Column = 0; Column < ConsoleInfo->ScreenColumns; ++Column) {
      Text[Column] = u' ';
      Attrib[Column] = Attribute;
    }
  }
}

EFI_STATUS LoggerResetBuffers(IN OUT CONSOLE_LOGGER_STATE *ConsoleInfo) {
  // Freed first, so an early return below leaves no buffers sized for the former mode.
  LoggerFreeBuffers(ConsoleInfo);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = ConsoleInfo->OldConOut;
  EFI_STATUS Status =
      Out->QueryMode(Out, UINTN(Out->Mode->Mode), &ConsoleInfo->ScreenColumns, &ConsoleInfo->RowsPerScreen);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (ConsoleInfo->ScreenColumns == 0 || ConsoleInfo->RowsPerScreen == 0) {
    return EFI_DEVICE_ERROR;
  }
  ConsoleInfo->AttribSize =
      ConsoleInfo->ScreenCount * sizeof(INT32) * ConsoleInfo->ScreenColumns * ConsoleInfo->RowsPerScreen;
  // With 80 columns, 25 rows and 3 screens this is 82 * 2 * 75 = 12300 bytes, and AttribSize is
  // 24000.
  ConsoleInfo->BufferSize = TextStride(ConsoleInfo) * sizeof(CHAR16) * TotalRows(ConsoleInfo);
  ConsoleInfo->TextHistory = static_cast<CHAR16 *>(PoolAllocZero(ConsoleInfo->BufferSize));
  ConsoleInfo->AttribHistory = static_cast<INT32 *>(PoolAllocZero(ConsoleInfo->AttribSize));
  if (ConsoleInfo->TextHistory == nullptr || ConsoleInfo->AttribHistory == nullptr) {
    LoggerFreeBuffers(ConsoleInfo);
    return EFI_OUT_OF_RESOURCES;
  }
  // The live screen must lie inside the new history; the cursor's row is a history row.
  if (ConsoleInfo->OriginalStartRow + ConsoleInfo->RowsPerScreen > TotalRows(ConsoleInfo)) {
    ConsoleInfo->OriginalStartRow = 0;
    ConsoleInfo->CurrentStartRow = 0;
  }
  ConsoleInfo->HistoryMode = *Out->Mode;
  // The console reports a screen row: row 4 with OriginalStartRow at 50 becomes history row 54.
  ConsoleInfo->HistoryMode.CursorRow += INT32(ConsoleInfo->OriginalStartRow);
  return EFI_SUCCESS;
}

VOID LoggerAppend(IN OUT CONSOLE_LOGGER_STATE *ConsoleInfo, IN CONST CHAR16 *String) {
  if (ConsoleInfo->TextHistory == nullptr) {
    return;  // the buffers could not be made again after a mode change
  }
  EFI_SIMPLE_TEXT_OUTPUT_MODE *Mode = &ConsoleInfo->HistoryMode;
  for (CONST CHAR16 *Char = String; *Char != u'\0'; ++Char) {
    if (*Char == u'\n') {
      // Only the row changes; the column returns to 0 through a '\r' of its own.
      LineFeed(ConsoleInfo);
    } else if (*Char == u'\r') {
      Mode->CursorColumn = 0;
    } else if (*Char == u'\b') {
      // A backspace in column 0 stays there and does not go back to the row above.
      Mode->CursorColumn = Mode->CursorColumn > 0 ? Mode->CursorColumn - 1 : 0;
    } else {
      const UINTN Row = UINTN(Mode->CursorRow);
      const UINTN Column = UINTN(Mode->CursorColumn);
      TextRow(ConsoleInfo, Row)[Column] = *Char;
      AttribRow(ConsoleInfo, Row)[Column] = Mode->Attribute;
      Mode->CursorColumn = INT32(Column + 1);
      // The console wraps as soon as a row is full.
      if (Column + 1 == ConsoleInfo->ScreenColumns) {
        Mode->CursorColumn = 0;
        LineFeed(ConsoleInfo);
      }
    }
  }
}

// Text the console refused with an error is not recorded. A warning status is no error to
// EFI_ERROR, so that text is recorded and the caller gets EFI_SUCCESS.
EFI_STATUS LoggerWrite(IN OUT CONSOLE_LOGGER_STATE *ConsoleInfo, IN CHAR16 *String) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = ConsoleInfo->OldConOut;
  const EFI_STATUS Status = Out->OutputString(Out, String);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  LoggerAppend(ConsoleInfo, String);
  return EFI_SUCCESS;
}

EFI_STATUS LoggerScrollPage(IN BOOLEAN Forward, IN OUT CONSOLE_LOGGER_STATE *ConsoleInfo) {
  const UINTN Half = ConsoleInfo->RowsPerScreen / 2;
  // CurrentStartRow must not exceed OriginalStartRow, or the unsigned difference wraps. With 25
  // rows a step is 12, but from history row 5 Page Up moves just 5, to row 0.
  const UINTN Room =
      Forward ? ConsoleInfo->OriginalStartRow - ConsoleInfo->CurrentStartRow : ConsoleInfo->CurrentStartRow;
  const UINTN Step = Half < Room ? Half : Room;
  if (Step == 0 || ConsoleInfo->TextHistory == nullptr) {
    return EFI_SUCCESS;
  }
  // The real console is cleared directly, since LoggerClearScreen would blank the history too. The
  // clear is needed because RepaintRow skips NUL cells and old text would show through.
  ConsoleInfo->OldConOut->ClearScreen(ConsoleInfo->OldConOut);
  ConsoleInfo->CurrentStartRow = Forward ? ConsoleInfo->CurrentStartRow + Step : ConsoleInfo->CurrentStartRow - Step;
  return LoggerRepaint(ConsoleInfo);
}

EFI_STATUS LoggerRepaint(IN OUT CONSOLE_LOGGER_STATE *ConsoleInfo) {
  if (ConsoleInfo->TextHistory == nullptr) {
    return EFI_NOT_READY;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = ConsoleInfo->OldConOut;
  // Read before drawing, as PrintRun changes the console's attribute.
  const INT32 SavedAttribute = Out->Mode->Attribute;
  Out->EnableCursor(Out, FALSE);
  Out->SetCursorPosition(Out, 0, 0);
  EFI_STATUS Result = EFI_SUCCESS;
  for (UINTN Row = 0; Row < ConsoleInfo->RowsPerScreen; ++Row) {
    const EFI_STATUS Status = RepaintRow(ConsoleInfo, Row);
    Result = EFI_ERROR(Status) ? Status : Result;
  }
  CONST EFI_SIMPLE_TEXT_OUTPUT_MODE *History = &ConsoleInfo->HistoryMode;
  // While scrolled back the cursor stays hidden, since its position belongs to the live screen.
  if (ConsoleInfo->CurrentStartRow != ConsoleInfo->OriginalStartRow) {
    Out->SetAttribute(Out, UINTN(SavedAttribute));
    return Result;
  }
  Out->SetAttribute(Out, UINTN(History->Attribute));
  // Back from history row to screen row: 35 with OriginalStartRow at 30 is row 5.
  Out->SetCursorPosition(Out, UINTN(History->CursorColumn), UINTN(History->CursorRow) - ConsoleInfo->OriginalStartRow);
  const EFI_STATUS Status = Out->EnableCursor(Out, History->CursorVisible);
  return EFI_ERROR(Status) ? Status : Result;
}
