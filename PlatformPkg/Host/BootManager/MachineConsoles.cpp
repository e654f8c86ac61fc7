/*
 * Moves the six console fields of the system table into a caller's record and back. Detaching must
 * come first, since restoring reads what it saved, and both end by renewing the table's checksum.
 */
#include "MachineConsoles.h"

#include <Library/UefiBootServicesTableLib.h>

namespace {

VOID UpdateCrc() {
  // The checksum is defined over the header with this field at zero.
  gST->Hdr.CRC32 = 0;
  gBS->CalculateCrc32(gST, gST->Hdr.HeaderSize, &gST->Hdr.CRC32);
}

}  // namespace

VOID DetachMachineConsoles(MACHINE_CONSOLES *Machine) {
  *Machine = {gST->ConsoleInHandle,     gST->ConIn, gST->ConsoleOutHandle, gST->ConOut,
              gST->StandardErrorHandle, gST->StdErr};
  gST->ConsoleInHandle = nullptr;
  gST->ConIn = nullptr;
  gST->ConsoleOutHandle = nullptr;
  gST->ConOut = nullptr;
  gST->StandardErrorHandle = nullptr;
  gST->StdErr = nullptr;
  UpdateCrc();
}

VOID RestoreMachineConsoles(const MACHINE_CONSOLES *Machine) {
  // Handle and protocol go back as a pair; a console filled meanwhile is kept.
  if (gST->ConIn == nullptr) {
    gST->ConsoleInHandle = Machine->InHandle;
    gST->ConIn = Machine->In;
  }
  if (gST->ConOut == nullptr) {
    gST->ConsoleOutHandle = Machine->OutHandle;
    gST->ConOut = Machine->Out;
  }
  if (gST->StdErr == nullptr) {
    gST->StandardErrorHandle = Machine->ErrHandle;
    gST->StdErr = Machine->Err;
  }
  UpdateCrc();
}
