// The logger's text-output members, which pass each call to the real console and follow it in the
// history, and the logger's place in the system table.
#include "ConsoleLogger.h"

#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

// The real console goes first, so a failed reset leaves the history as it was. A successful one
// loses the recorded text, since LoggerResetBuffers makes new buffers.
EFI_STATUS EFIAPI LoggerReset(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN BOOLEAN ExtendedVerification) {
  CONSOLE_LOGGER_STATE *Info = LoggerFromProtocol(This);
  if (Info == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = Info->OldConOut->Reset(Info->OldConOut, ExtendedVerification);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (ExtendedVerification) {
    // Cleared before LoggerResetBuffers, which adds OriginalStartRow to the console's cursor row
    // to get the history row.
    Info->OriginalStartRow = 0;
    Info->CurrentStartRow = 0;
  }
  return LoggerResetBuffers(Info);
}

EFI_STATUS EFIAPI LoggerTestString(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN CHAR16 *String) {
  CONSOLE_LOGGER_STATE *Info = LoggerFromProtocol(This);
  return Info == nullptr ? EFI_INVALID_PARAMETER : Info->OldConOut->TestString(Info->OldConOut, String);
}

EFI_STATUS EFIAPI LoggerQueryMode(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN UINTN ModeNumber, OUT UINTN *Columns,
                                  OUT UINTN *Rows) {
  CONSOLE_LOGGER_STATE *Info = LoggerFromProtocol(This);
  return Info == nullptr ? EFI_INVALID_PARAMETER
                         : Info->OldConOut->QueryMode(Info->OldConOut, ModeNumber, Columns, Rows);
}

EFI_STATUS EFIAPI LoggerClearScreen(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  CONSOLE_LOGGER_STATE *Info = LoggerFromProtocol(This);
  if (Info == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Info->Shell.NoConsoleOut) {
    return EFI_UNSUPPORTED;
  }
  const EFI_STATUS Status = Info->OldConOut->ClearScreen(Info->OldConOut);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Blanking starts at the live screen's top row, so earlier rows stay available for scrolling
  // back.
  LoggerBlankRows(Info, Info->OriginalStartRow, Info->OldConOut->Mode->Attribute);
  Info->HistoryMode.CursorColumn = 0;
  Info->HistoryMode.CursorRow = INT32(Info->OriginalStartRow);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LoggerSetMode(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN UINTN ModeNumber) {
  CONSOLE_LOGGER_STATE *Info = LoggerFromProtocol(This);
  if (Info == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = Info->OldConOut->SetMode(Info->OldConOut, ModeNumber);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The logger publishes the real console's mode record, so callers that read Mode see the
  // console's own values; the pointer is taken again in case SetMode replaced it.
  Info->LoggerConOut.Mode = Info->OldConOut->Mode;
  Info->OriginalStartRow = 0;
  Info->CurrentStartRow = 0;
  // The row length and the row count both depend on the mode, so the old buffers cannot be kept.
  Status = LoggerResetBuffers(Info);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The result is not passed on: with NoConsoleOut set the clear is refused, yet the mode has been
  // changed.
  LoggerClearScreen(This);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LoggerSetAttribute(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN UINTN Attribute) {
  CONSOLE_LOGGER_STATE *Info = LoggerFromProtocol(This);
  if (Info == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS Status = Info->OldConOut->SetAttribute(Info->OldConOut, Attribute);
  if (!EFI_ERROR(Status)) {
    // LoggerAppend stores this attribute with each character it records, so it follows the console
    // only when the console accepted the change.
    Info->HistoryMode.Attribute = INT32(Attribute);
  }
  return Status;
}

EFI_STATUS EFIAPI LoggerSetCursorPosition(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN UINTN Column, IN UINTN Row) {
  CONSOLE_LOGGER_STATE *Info = LoggerFromProtocol(This);
  if (Info == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Info->Shell.NoConsoleOut) {
    return EFI_UNSUPPORTED;
  }
  const EFI_STATUS Status = Info->OldConOut->SetCursorPosition(Info->OldConOut, Column, Row);
  if (!EFI_ERROR(Status)) {
    Info->HistoryMode.CursorColumn = INT32(Column);
    // Callers count rows from the top of the screen, the history from its oldest row. With
    // OriginalStartRow at 30, screen row 5 is history row 35.
    Info->HistoryMode.CursorRow = INT32(Info->OriginalStartRow + Row);
  }
  return Status;
}

EFI_STATUS EFIAPI LoggerEnableCursor(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN BOOLEAN Visible) {
  CONSOLE_LOGGER_STATE *Info = LoggerFromProtocol(This);
  if (Info == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS Status = Info->OldConOut->EnableCursor(Info->OldConOut, Visible);
  if (!EFI_ERROR(Status)) {
    // Remembered because LoggerRepaint hides the cursor while drawing and restores it from here.
    Info->HistoryMode.CursorVisible = Visible;
  }
  return Status;
}

// The buffers go first, since their pointers are in the record.
VOID FreeLogger(CONSOLE_LOGGER_STATE *Info) {
  LoggerFreeBuffers(Info);
  PoolFree(Info);
}

}  // namespace

VOID ShellUpdateSystemTableCrc(IN OUT EFI_SYSTEM_TABLE *SystemTable) {
  // The checksum covers its own field, which has to count as zero during the calculation.
  SystemTable->Hdr.CRC32 = 0;
  gBS->CalculateCrc32(SystemTable, SystemTable->Hdr.HeaderSize, &SystemTable->Hdr.CRC32);
}

CONSOLE_LOGGER_STATE *LoggerFromProtocol(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  if (This == nullptr) {
    return nullptr;
  }
  // LoggerConOut is embedded in the record, so stepping back by its offset gives the record's
  // start. The signature check then rejects a protocol that is not a logger's, also in builds
  // where ASSERT does nothing.
  CONSOLE_LOGGER_STATE *Info = reinterpret_cast<CONSOLE_LOGGER_STATE *>(reinterpret_cast<UINT8 *>(This) -
                                                                        OFFSET_OF(CONSOLE_LOGGER_STATE, LoggerConOut));
  ASSERT(Info->Signature == CONSOLE_LOGGER_SIGNATURE);
  return Info->Signature == CONSOLE_LOGGER_SIGNATURE ? Info : nullptr;
}

EFI_STATUS ConsoleLoggerInstall(IN EFI_HANDLE ImageHandle, IN UINTN ScreenCount, IN CONST CONSOLE_LOGGER_SHELL *Shell,
                                OUT CONSOLE_LOGGER_STATE **ConsoleInfo) {
  if (ConsoleInfo == nullptr || Shell == nullptr || ScreenCount == 0 || gST->ConOut == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *ConsoleInfo = nullptr;
  // Zeroed memory matters here: LoggerResetBuffers first frees the buffers whose pointers are not
  // NULL, and it reads OriginalStartRow.
  CONSOLE_LOGGER_STATE *Info = static_cast<CONSOLE_LOGGER_STATE *>(PoolAllocZero(sizeof(CONSOLE_LOGGER_STATE)));
  if (Info == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Info->Signature = CONSOLE_LOGGER_SIGNATURE;
  Info->OldConOut = gST->ConOut;
  Info->OldConOutHandle = gST->ConsoleOutHandle;
  Info->ScreenCount = ScreenCount;
  // Placeholder values; a successful LoggerResetBuffers replaces them with the real console's
  // mode.
  Info->HistoryMode = {1, 0, 0, 0, 0, FALSE};
  // The initializers are positional and must keep the member order of
  // EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL.
  Info->LoggerConOut = {LoggerReset,        LoggerOutputString, LoggerTestString,  LoggerQueryMode,
                        LoggerSetMode,      LoggerSetAttribute, LoggerClearScreen, LoggerSetCursorPosition,
                        LoggerEnableCursor, gST->ConOut->Mode};
  Info->OutputEnabled = TRUE;
  // Only the structure is copied. The flags and the event its pointers lead to stay the shell's
  // and must outlive the logger.
  Info->Shell = *Shell;
  EFI_STATUS Status = LoggerResetBuffers(Info);
  if (!EFI_ERROR(Status)) {
    Status = gBS->InstallProtocolInterface(&ImageHandle, &gEfiSimpleTextOutProtocolGuid, EFI_NATIVE_INTERFACE,
                                           &Info->LoggerConOut);
  }
  if (EFI_ERROR(Status)) {
    FreeLogger(Info);
    return Status;
  }
  // The system table is switched after the last step that can fail, so the error path has nothing
  // to undo in it.
  gST->ConsoleOutHandle = ImageHandle;
  gST->ConOut = &Info->LoggerConOut;
  ShellUpdateSystemTableCrc(gST);
  *ConsoleInfo = Info;
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleLoggerUninstall(IN EFI_HANDLE ImageHandle, IN CONSOLE_LOGGER_STATE *ConsoleInfo) {
  if (ConsoleInfo == nullptr || ConsoleInfo->Signature != CONSOLE_LOGGER_SIGNATURE) {
    return EFI_INVALID_PARAMETER;
  }
  // A logger that cannot be uninstalled stays whole and in place, since someone still holds it.
  const EFI_STATUS Status =
      gBS->UninstallProtocolInterface(ImageHandle, &gEfiSimpleTextOutProtocolGuid, &ConsoleInfo->LoggerConOut);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The table must stop pointing at LoggerConOut before FreeLogger releases the record that
  // contains it.
  gST->ConsoleOutHandle = ConsoleInfo->OldConOutHandle;
  gST->ConOut = ConsoleInfo->OldConOut;
  ShellUpdateSystemTableCrc(gST);
  FreeLogger(ConsoleInfo);
  return EFI_SUCCESS;
}
