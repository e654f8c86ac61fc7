// Switching the console between the mode the boot found and the setup mode: the graphics mode with the wanted
// resolution, and a text mode with the wanted columns and rows; the text outputs are reconnected after a
// graphics mode change so that they take the new mode's text modes, and the wanted one is then chosen.
#include <Library/BootManagerUiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/GraphicsOutput.h>
#include <Protocol/Pcd.h>
#include <Protocol/SimpleTextOut.h>

namespace {

// Matched exactly by SetConsoleMode; a display without this resolution keeps its current mode.
constexpr UINT32 SetupHorizontal = 800, SetupVertical = 600;

// Null when the console output handle carries no graphics output, as with a purely serial console.
EFI_GRAPHICS_OUTPUT_PROTOCOL *Graphics() {
  VOID *Interface = nullptr;
  return EFI_ERROR(gBS->HandleProtocol(gST->ConsoleOutHandle, &gEfiGraphicsOutputProtocolGuid, &Interface))
             ? nullptr
             : static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL *>(Interface);
}

// Looks for a mode with exactly these columns and rows. If the current one already fits, SetMode
// is not called, as it would clear the screen.
EFI_STATUS SetTextMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, UINTN Columns, UINTN Rows) {
  UINTN CurrentColumns = 0;
  UINTN CurrentRows = 0;
  if (EFI_ERROR(Out->QueryMode(Out, UINTN(Out->Mode->Mode), &CurrentColumns, &CurrentRows))) {
    return EFI_UNSUPPORTED;
  }
  if (CurrentColumns == Columns && CurrentRows == Rows) {
    return EFI_SUCCESS;
  }
  for (INT32 Mode = 0; Mode < Out->Mode->MaxMode; ++Mode) {
    if (!EFI_ERROR(Out->QueryMode(Out, UINTN(Mode), &CurrentColumns, &CurrentRows)) && CurrentColumns == Columns &&
        CurrentRows == Rows) {
      return Out->SetMode(Out, UINTN(Mode));
    }
  }
  return EFI_UNSUPPORTED;
}

void ReconnectTextOutputs() {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleTextOutProtocolGuid, nullptr, &Count, &Handles))) {
    return;
  }
  // All outputs are disconnected before the first is connected again, so none is brought back
  // while others still run in the old mode. The handles were collected beforehand because
  // disconnecting changes which handles carry the protocol.
  for (UINTN Index = 0; Index < Count; ++Index) {
    gBS->DisconnectController(Handles[Index], nullptr, nullptr);
  }
  for (UINTN Index = 0; Index < Count; ++Index) {
    gBS->ConnectController(Handles[Index], nullptr, nullptr, TRUE);
  }
  PoolFree(Handles);
}

}  // namespace

VOID EFIAPI CaptureConsoleMode(IN OUT CONSOLE_MODE_RECORD *Record) {
  // A later call must not overwrite the record, or a setup mode in force by then would be taken
  // for the boot mode.
  if (Record->Captured) {
    return;
  }
  Record->Captured = TRUE;
  // Without graphics the boot resolution keeps the value the record came with.
  if (EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = Graphics(); Gop != nullptr) {
    Record->BootHorizontal = Gop->Mode->Info->HorizontalResolution;
    Record->BootVertical = Gop->Mode->Info->VerticalResolution;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = gST->ConOut;
  if (Out != nullptr) {
    Out->QueryMode(Out, UINTN(Out->Mode->Mode), &Record->BootColumns, &Record->BootRows);
  }
  Record->SetupHorizontal = SetupHorizontal;
  Record->SetupVertical = SetupVertical;
  GetSetupTextMode(&Record->SetupColumns, &Record->SetupRows);
}

VOID EFIAPI GetSetupTextMode(OUT UINTN *Columns, OUT UINTN *Rows) {
  PCD_PROTOCOL *Pcd = PcdServiceProtocol();
  *Columns = Pcd->Get32(PcdSetupConOutColumn);
  *Rows = Pcd->Get32(PcdSetupConOutRow);
}

// Columns are stored first; if that fails the rows stay untouched. A record captured earlier keeps
// its own copy and does not follow the change.
EFI_STATUS EFIAPI SetSetupTextMode(IN UINTN Columns, IN UINTN Rows) {
  PCD_PROTOCOL *Pcd = PcdServiceProtocol();
  const EFI_STATUS Status = Pcd->Set32(PcdSetupConOutColumn, UINT32(Columns));
  return EFI_ERROR(Status) ? Status : Pcd->Set32(PcdSetupConOutRow, UINT32(Rows));
}

EFI_STATUS EFIAPI SetConsoleMode(IN CONST CONSOLE_MODE_RECORD *Record, IN BOOLEAN SetupMode) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = Graphics();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = gST->ConOut;
  if (Gop == nullptr || Out == nullptr) {
    return EFI_UNSUPPORTED;
  }
  const UINT32 Horizontal = SetupMode ? Record->SetupHorizontal : Record->BootHorizontal;
  const UINT32 Vertical = SetupMode ? Record->SetupVertical : Record->BootVertical;
  const UINTN Columns = SetupMode ? Record->SetupColumns : Record->BootColumns;
  const UINTN Rows = SetupMode ? Record->SetupRows : Record->BootRows;
  for (UINT32 Mode = 0; Mode < Gop->Mode->MaxMode; ++Mode) {
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info = nullptr;
    UINTN InfoSize = 0;
    if (EFI_ERROR(Gop->QueryMode(Gop, Mode, &InfoSize, &Info))) {
      continue;
    }
    // Compared before the free, since QueryMode allocates the information for the caller.
    const bool Matches = Info->HorizontalResolution == Horizontal && Info->VerticalResolution == Vertical;
    gBS->FreePool(Info);
    if (!Matches) {
      continue;
    }
    // The resolution is already right, so the costly reconnect is skipped and only the text mode
    // is set.
    if (Gop->Mode->Info->HorizontalResolution == Horizontal && Gop->Mode->Info->VerticalResolution == Vertical) {
      return SetTextMode(Out, Columns, Rows);
    }
    // If the switch fails, the loop goes on to any further mode of the same resolution.
    if (!EFI_ERROR(Gop->SetMode(Gop, Mode))) {
      ReconnectTextOutputs();
      // The console output is fetched again from the system table because reconnecting may have
      // replaced the one held in Out.
      return gST->ConOut != nullptr ? SetTextMode(gST->ConOut, Columns, Rows) : EFI_UNSUPPORTED;
    }
  }
  return EFI_UNSUPPORTED;
}
