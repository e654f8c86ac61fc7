/*
 * Presents shell files as text consoles through the UEFI simple text protocols. Each record begins
 * with its protocol table, so the This pointer a program passes is also the record's address, and
 * the casts below lead from it to the file. Printed strings go to the shell's WriteFile; keys come
 * from ReadFile while a byte count taken at creation runs down. The New functions install the
 * table on a fresh handle, and the matching Close functions uninstall it and free the record,
 * which must not be used afterwards.
 */
#include "FileHandleConsole.h"

#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ShellRedirection.h"

namespace {

// Valid only because TextOut is the first member and This came from NewTextOutOverFile; a table
// from elsewhere would be misread as a record.
SHELL_TEXT_OUT_OVER_FILE *OutRecord(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  return reinterpret_cast<SHELL_TEXT_OUT_OVER_FILE *>(This);
}
SHELL_TEXT_IN_OVER_FILE *InRecord(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This) {
  return reinterpret_cast<SHELL_TEXT_IN_OVER_FILE *>(This);
}

// Screen control means nothing in a file: only the strings are kept.
EFI_STATUS EFIAPI OutReset(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, IN BOOLEAN) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutTestString(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, IN CHAR16 *) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutSetAttribute(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, IN UINTN) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutClearScreen(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutSetCursorPosition(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, IN UINTN, IN UINTN) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutEnableCursor(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, IN BOOLEAN) {
  return EFI_SUCCESS;
}
// Unlike the calls above, a mode change is refused: the Mode block is a copy taken at creation,
// and no handler here updates it.
EFI_STATUS EFIAPI OutSetMode(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, IN UINTN) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI OutOutputString(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN CHAR16 *String) {
  // The size leaves out the terminator, so consecutive strings join in the file with no NUL
  // between them: "ab" sends 4 bytes.
  UINTN Size = StrLen(String) * sizeof(CHAR16);
  return gShellProtocolInstance->WriteFile(OutRecord(This)->FileHandle, &Size, String);
}

EFI_STATUS EFIAPI OutQueryMode(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN UINTN ModeNumber, OUT UINTN *Columns,
                               OUT UINTN *Rows) {
  // The replaced console must get its own pointer as This, not the record's, and has to outlive
  // this one.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Replaced = OutRecord(This)->ReplacedConOut;
  return Replaced->QueryMode(Replaced, ModeNumber, Columns, Rows);
}

EFI_STATUS EFIAPI InReset(IN EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, IN BOOLEAN) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InReadKeyStroke(IN EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, OUT EFI_INPUT_KEY *Key) {
  if (This == nullptr || Key == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SHELL_TEXT_IN_OVER_FILE *Record = InRecord(This);
  if (Record->Remaining == 0) {
    return EFI_NOT_READY;
  }
  // A character takes one byte of an 8-bit file and two of a UCS-2 one, so 10 remaining bytes give
  // ten keys or five.
  const UINT64 Step = mStdInIsAscii ? 1 : 2;
  // An odd last byte would wrap the unsigned count: with 1 left and a step of 2 it becomes 0
  // instead.
  Record->Remaining = Record->Remaining > Step ? Record->Remaining - Step : 0;
  Key->ScanCode = 0;
  Key->UnicodeChar = 0;
  UINTN Size = sizeof(Key->UnicodeChar);
  return gShellProtocolInstance->ReadFile(Record->FileHandle, &Size, &Key->UnicodeChar);
}

// A wait on the key event returns at once: the file always has its next character ready.
VOID EFIAPI SignalItself(IN EFI_EVENT Event, IN VOID *) {
  gBS->SignalEvent(Event);
}

UINT64 BytesLeft(SHELL_FILE_HANDLE FileHandle) {
  UINT64 Size = 0;
  UINT64 Position = 0;
  // Either failure gives 0, as does a position at or past the end, so such a console never
  // delivers a key.
  if (EFI_ERROR(ShellLibGetFileSize(FileHandle, &Size)) ||
      EFI_ERROR(gShellProtocolInstance->GetFilePosition(FileHandle, &Position))) {
    return 0;
  }
  return Size > Position ? Size - Position : 0;
}

}  // namespace

SHELL_TEXT_OUT_OVER_FILE *NewTextOutOverFile(IN SHELL_FILE_HANDLE FileHandle, OUT EFI_HANDLE *TextOutHandle,
                                             IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ReplacedConOut) {
  if (FileHandle == nullptr || TextOutHandle == nullptr || ReplacedConOut == nullptr) {
    return nullptr;
  }
  auto *Record = static_cast<SHELL_TEXT_OUT_OVER_FILE *>(PoolAllocZero(sizeof(SHELL_TEXT_OUT_OVER_FILE)));
  if (Record == nullptr) {
    return nullptr;
  }
  Record->TextOut = {.Reset = OutReset,
                     .OutputString = OutOutputString,
                     .TestString = OutTestString,
                     .QueryMode = OutQueryMode,
                     .SetMode = OutSetMode,
                     .SetAttribute = OutSetAttribute,
                     .ClearScreen = OutClearScreen,
                     .SetCursorPosition = OutSetCursorPosition,
                     .EnableCursor = OutEnableCursor,
                     .Mode = static_cast<EFI_SIMPLE_TEXT_OUTPUT_MODE *>(
                         PoolAllocCopy(sizeof(EFI_SIMPLE_TEXT_OUTPUT_MODE), ReplacedConOut->Mode))};
  Record->FileHandle = FileHandle;
  Record->ReplacedConOut = ReplacedConOut;
  if (Record->TextOut.Mode == nullptr) {
    PoolFree(Record);
    return nullptr;
  }
  // TextOutHandle is still NULL from the zeroed allocation, which makes the boot service create a
  // new handle.
  if (EFI_ERROR(gBS->InstallProtocolInterface(&Record->TextOutHandle, &gEfiSimpleTextOutProtocolGuid,
                                              EFI_NATIVE_INTERFACE, &Record->TextOut))) {
    PoolFree(Record->TextOut.Mode);
    PoolFree(Record);
    return nullptr;
  }
  *TextOutHandle = Record->TextOutHandle;
  return Record;
}

EFI_STATUS CloseTextOutOverFile(IN SHELL_TEXT_OUT_OVER_FILE *TextOut) {
  if (TextOut == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS Status =
      gBS->UninstallProtocolInterface(TextOut->TextOutHandle, &gEfiSimpleTextOutProtocolGuid, &TextOut->TextOut);
  PoolFree(TextOut->TextOut.Mode);
  PoolFree(TextOut);
  return Status;
}

SHELL_TEXT_IN_OVER_FILE *NewTextInOverFile(IN SHELL_FILE_HANDLE FileHandle, OUT EFI_HANDLE *TextInHandle) {
  if (FileHandle == nullptr || TextInHandle == nullptr) {
    return nullptr;
  }
  auto *Record = static_cast<SHELL_TEXT_IN_OVER_FILE *>(PoolAllocZero(sizeof(SHELL_TEXT_IN_OVER_FILE)));
  if (Record == nullptr) {
    return nullptr;
  }
  Record->TextIn.Reset = InReset;
  Record->TextIn.ReadKeyStroke = InReadKeyStroke;
  Record->FileHandle = FileHandle;
  // Counted from the file's current position, so text before it is not delivered, nor is text
  // appended later.
  Record->Remaining = BytesLeft(FileHandle);
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, SignalItself, nullptr, &Record->TextIn.WaitForKey))) {
    PoolFree(Record);
    return nullptr;
  }
  // The event exists by now, so a failed install has to close it before the record goes.
  if (EFI_ERROR(gBS->InstallProtocolInterface(&Record->TextInHandle, &gEfiSimpleTextInProtocolGuid,
                                              EFI_NATIVE_INTERFACE, &Record->TextIn))) {
    gBS->CloseEvent(Record->TextIn.WaitForKey);
    PoolFree(Record);
    return nullptr;
  }
  *TextInHandle = Record->TextInHandle;
  return Record;
}

EFI_STATUS CloseTextInOverFile(IN SHELL_TEXT_IN_OVER_FILE *TextIn) {
  if (TextIn == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS EventStatus = gBS->CloseEvent(TextIn->TextIn.WaitForKey);
  const EFI_STATUS Status =
      gBS->UninstallProtocolInterface(TextIn->TextInHandle, &gEfiSimpleTextInProtocolGuid, &TextIn->TextIn);
  PoolFree(TextIn);
  // Both steps run whatever the first one returns; the event's failure is reported ahead of the
  // uninstall's.
  return EFI_ERROR(EventStatus) ? EventStatus : Status;
}
