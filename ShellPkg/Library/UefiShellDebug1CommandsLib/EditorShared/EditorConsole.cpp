/*
 * Captures the console's state when an editor starts, restores it when the editor ends, and in
 * between reads pointer and keyboard without blocking. Everything lives in the caller's
 * EDITOR_CONSOLE: opening fills it, and each pointer read updates its two accumulators. Opening
 * must have succeeded before either read function is used, since they rely on the protocol
 * pointers found there.
 */
#include <Library/UefiBootServicesTableLib.h>

#include "EditorShared.h"

namespace {

// Movement turned into text cells: the accumulated counts scaled to the screen, the rest kept for later.
// An axis the pointer does not report (resolution 0) never moves.
INT32 CellStep(IN OUT INT32 *Accumulator, IN INT32 Movement, IN UINTN Cells, IN UINT64 Resolution) {
  // The upper bound keeps 50 * Resolution within an INT32.
  if (Resolution == 0 || Resolution > 0x7FFFFFFF / 50) {
    *Accumulator = 0;
    return 0;
  }
  const INT32 Scale = INT32(50 * Resolution);
  *Accumulator += Movement;
  // With 80 cells and resolution 8 the scale is 400. A movement of 7 gives 560, so one cell is
  // returned and 160 / 80 = 2 counts stay; a further 3 makes 5 * 80 = 400, exactly one more cell.
  const INT32 Scaled = *Accumulator * INT32(Cells);
  *Accumulator = (Scaled % Scale) / INT32(Cells);
  return Scaled / Scale;
}

// Prefers the pointer on the console's own input handle, and otherwise takes the first handle in
// the system that yields the protocol. NULL means there is none.
EFI_SIMPLE_POINTER_PROTOCOL *FindPointer() {
  VOID *Found = nullptr;
  if (!EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &gEfiSimplePointerProtocolGuid, &Found))) {
    return static_cast<EFI_SIMPLE_POINTER_PROTOCOL *>(Found);
  }
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimplePointerProtocolGuid, nullptr, &Count, &Handles))) {
    return nullptr;
  }
  Found = nullptr;
  for (UINTN Index = 0; Index < Count && Found == nullptr; Index++) {
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiSimplePointerProtocolGuid, &Found))) {
      // Cleared after a failure so that the loop condition goes on to the next handle.
      Found = nullptr;
    }
  }
  PoolFree(Handles);
  return static_cast<EFI_SIMPLE_POINTER_PROTOCOL *>(Found);
}

}  // namespace

EFI_STATUS EditorConsoleOpen(OUT EDITOR_CONSOLE *Console) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  *Console = {};
  // Attribute and mode are noted before anything can fail; they are all that EditorConsoleClose
  // reads from the structure.
  Console->SavedAttribute = UINTN(ConOut->Mode->Attribute);
  Console->ColorAttributes = Console->SavedAttribute & 0xFF;
  Console->SavedMode = ConOut->Mode->Mode;
  UINTN Columns = 0;
  UINTN Rows = 0;
  EFI_STATUS Status = ConOut->QueryMode(ConOut, UINTN(ConOut->Mode->Mode), &Columns, &Rows);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Console->ScreenSize = {Rows, Columns};
  VOID *TextInEx = nullptr;
  Status = gBS->HandleProtocol(gST->ConsoleInHandle, &gEfiSimpleTextInputExProtocolGuid, &TextInEx);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Console->TextInputEx = static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *>(TextInEx);
  Console->MouseInterface = FindPointer();
  Console->MouseSupported = Console->MouseInterface != nullptr;
  return EFI_SUCCESS;
}

VOID EditorConsoleClose(IN CONST EDITOR_CONSOLE *Console) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  if (ConOut->Mode->Mode != Console->SavedMode) {
    ConOut->SetMode(ConOut, UINTN(Console->SavedMode));
  }
  // The attribute goes back before the clear, because clearing fills the screen with the current
  // background colour.
  ConOut->SetAttribute(ConOut, Console->SavedAttribute);
  ConOut->ClearScreen(ConOut);
}

BOOLEAN EditorConsoleReadPointer(IN OUT EDITOR_CONSOLE *Console, OUT EDITOR_POINTER_MOVE *Move) {
  *Move = {};
  if (!Console->MouseSupported) {
    return FALSE;
  }
  EFI_SIMPLE_POINTER_STATE State = {};
  if (EFI_ERROR(Console->MouseInterface->GetState(Console->MouseInterface, &State))) {
    return FALSE;
  }
  const EFI_SIMPLE_POINTER_MODE *Mode = Console->MouseInterface->Mode;
  if (State.RelativeMovementX != 0 || State.RelativeMovementY != 0) {
    // Moved reports raw movement, so it can be TRUE with both steps 0 while the accumulators
    // gather less than a cell. A change of button alone returns TRUE with Moved FALSE.
    Move->Moved = TRUE;
    Move->Columns =
        CellStep(&Console->MouseAccumulatorX, State.RelativeMovementX, Console->ScreenSize.Column, Mode->ResolutionX);
    Move->Rows =
        CellStep(&Console->MouseAccumulatorY, State.RelativeMovementY, Console->ScreenSize.Row, Mode->ResolutionY);
  }
  Move->LeftButton = State.LeftButton;
  return TRUE;
}

BOOLEAN EditorConsolePollKey(IN CONST EDITOR_CONSOLE *Console, OUT EFI_KEY_DATA *Key) {
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *In = Console->TextInputEx;
  return !EFI_ERROR(gBS->CheckEvent(In->WaitForKeyEx)) && !EFI_ERROR(In->ReadKeyStrokeEx(In, Key));
}
