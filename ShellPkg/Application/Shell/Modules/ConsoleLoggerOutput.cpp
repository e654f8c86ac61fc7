// The logger's OutputString: held while Ctrl-S pauses output, refused after a 'Q' answer, and paged a
// screen at a time when page break is on.
#include "ConsoleLogger.h"

#include <Library/BaseLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/SimpleTextInEx.h>

namespace {

// Either Ctrl key counts, but only while EFI_SHIFT_STATE_VALID is set; without that bit the shift
// state says nothing and the key passes as a plain 's'.
BOOLEAN IsCtrlS(CONST EFI_KEY_DATA *Key) {
  const UINT32 Shift = Key->KeyState.KeyShiftState;
  return Key->Key.UnicodeChar == u's' && (Shift & EFI_SHIFT_STATE_VALID) != 0 &&
         (Shift & (EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED)) != 0;
}

// Waits while output is paused; the key that ends the pause is consumed, another Ctrl-S keeps it.
VOID HoldWhilePaused(CONSOLE_LOGGER_STATE *Info) {
  BOOLEAN *Paused = Info->Shell.OutputPaused;
  if (Paused == nullptr || !*Paused) {
    return;
  }
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *InputEx = nullptr;
  // Without the extended input protocol no key could end the wait, so output goes on and the pause
  // flag stays set.
  if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &gEfiSimpleTextInputExProtocolGuid,
                                    reinterpret_cast<VOID **>(&InputEx)))) {
    return;
  }
  // The flag is cleared before each wait, so Ctrl-S sets it again and waits for another key, while
  // 'x' leaves it FALSE and ends the loop. A failed wait or read also ends the pause.
  while (*Paused) {
    *Paused = FALSE;
    UINTN Index = 0;
    EFI_KEY_DATA Key = {};
    if (EFI_ERROR(gBS->WaitForEvent(1, &InputEx->WaitForKeyEx, &Index)) ||
        EFI_ERROR(InputEx->ReadKeyStrokeEx(InputEx, &Key))) {
      return;
    }
    if (IsCtrlS(&Key)) {
      *Paused = TRUE;
    }
  }
}

// Asks to go on with page break off for the prompt's own output. FALSE: output stops.
EFI_STATUS PageBreakPrompt(CONSOLE_LOGGER_STATE *Info) {
  BOOLEAN *PageBreak = Info->Shell.PageBreakEnabled;
  CONSOLE_LOGGER_PAGE_ANSWER Answer = LoggerPageNoAnswer;
  *PageBreak = FALSE;
  // A missing callback is handled like a failed prompt: this string stops, but OutputEnabled stays
  // TRUE and later strings are still tried.
  const EFI_STATUS Status =
      Info->Shell.PromptQuitContinue != nullptr ? Info->Shell.PromptQuitContinue(&Answer) : EFI_UNSUPPORTED;
  *PageBreak = TRUE;
  if (EFI_ERROR(Status) || Answer == LoggerPageNoAnswer) {
    return EFI_DEVICE_ERROR;
  }
  if (Answer == LoggerPageQuit) {
    // This outlasts the current string: LoggerOutputString refuses later calls while it is FALSE.
    Info->OutputEnabled = FALSE;
    if (Info->Shell.ExecutionBreak != nullptr && *Info->Shell.ExecutionBreak != nullptr) {
      gBS->SignalEvent(*Info->Shell.ExecutionBreak);
    }
    return EFI_DEVICE_ERROR;
  }
  Info->LinesSincePause = 0;
  return EFI_SUCCESS;
}

// Writes Text[Start..End) and counts the screen line it finishes.
EFI_STATUS WriteLine(CONSOLE_LOGGER_STATE *Info, CHAR16 *Text, UINTN Start, UINTN End) {
  // The NUL overwrites the first character of the next line, so it must be put back before that
  // line is written.
  const CHAR16 Kept = Text[End];
  Text[End] = u'\0';
  const EFI_STATUS Status = LoggerWrite(Info, Text + Start);
  Text[End] = Kept;
  ++Info->LinesSincePause;
  return Status;
}

EFI_STATUS WritePaged(CONSOLE_LOGGER_STATE *Info, CONST CHAR16 *String) {
  // WriteLine puts NULs into the text, so it works on a copy and the caller's string stays
  // untouched.
  CHAR16 *Copy = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(String), String));
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The string may continue a started line: from column 78 of 80, its second printable character
  // completes the line.
  UINTN Column = UINTN(Info->OldConOut->Mode->CursorColumn);
  UINTN Start = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Index = 0; Copy[Index] != u'\0' && !EFI_ERROR(Status); ++Index) {
    const CHAR16 Char = Copy[Index];
    BOOLEAN LineDone = FALSE;
    if (Char == u'\n') {
      LineDone = TRUE;
    } else if (Char == u'\r') {
      Column = 0;
    } else if (Char == u'\b') {
      Column = Column > 0 ? Column - 1 : 0;
    } else if (++Column == Info->ScreenColumns) {
      LineDone = TRUE;  // the console wraps here
    }
    if (LineDone) {
      Status = WriteLine(Info, Copy, Start, Index + 1);
      Start = Index + 1;
      Column = 0;
    }
    // With 25 rows the prompt comes at a count of 24. The test runs for every character, so a
    // count left at 24 by an unanswered prompt asks again before any of the next string is
    // written.
    if (!EFI_ERROR(Status) && Info->LinesSincePause + 1 >= Info->RowsPerScreen) {
      Status = PageBreakPrompt(Info);
    }
  }
  // An unfinished last line is written without being counted; after an error the rest is dropped.
  if (!EFI_ERROR(Status) && Copy[Start] != u'\0') {
    Status = LoggerWrite(Info, Copy + Start);
  }
  PoolFree(Copy);
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI LoggerOutputString(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN CHAR16 *String) {
  CONSOLE_LOGGER_STATE *Info = LoggerFromProtocol(This);
  if (Info == nullptr || String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Info->Shell.NoConsoleOut) {
    return EFI_UNSUPPORTED;
  }
  HoldWhilePaused(Info);
  if (!Info->OutputEnabled) {
    return EFI_DEVICE_ERROR;
  }
  if (Info->Shell.PageBreakEnabled == nullptr || !*Info->Shell.PageBreakEnabled) {
    return LoggerWrite(Info, String);
  }
  return WritePaged(Info, String);
}
