/*
 * Runs the file explorer and boots what the user picks there. BootFromFile hands BootChosenFile to
 * PickFile, and since that handler receives only a device path, the console mode reaches it
 * through mConsoleMode, which is set just for the duration of the call.
 */
#include "BootFromFile.h"

#include <Library/FileExplorerLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Uefi/UefiLoadOption.h>

#include "FileName.h"

namespace {

constinit const CONSOLE_MODE_RECORD *mConsoleMode = nullptr;

// The file explorer's handler: starts the file and keeps the explorer open.
BOOLEAN BootChosenFile(EFI_DEVICE_PATH_PROTOCOL *File) {
  CHAR16 *Name = FileNameOf(File);
  if (Name == nullptr) {
    return FALSE;
  }
  // A temporary option, numbered 0, that lives in this record until ReleaseLoadOption.
  LOAD_OPTION_RECORD Option;
  if (!EFI_ERROR(FillLoadOptionRecord(&Option, 0, LoadOptionTypeBoot, LOAD_OPTION_ACTIVE, Name, File, nullptr, 0))) {
    gST->ConOut->ClearScreen(gST->ConOut);
    ResetIfTheBrowserNeedsIt();
    SetConsoleMode(mConsoleMode, FALSE);
    BootLoadOption(&Option);
    SetConsoleMode(mConsoleMode, TRUE);
    // Cleared after the free, so that the record passed to ReleaseLoadOption holds no pointer to
    // released memory.
    if (Option.ExitData != nullptr) {
      gBS->FreePool(Option.ExitData);
      Option.ExitData = nullptr;
    }
    ReleaseLoadOption(&Option);
  }
  PoolFree(Name);
  return FALSE;
}

}  // namespace

VOID BootFromFile(const CONSOLE_MODE_RECORD *ConsoleMode) {
  mConsoleMode = ConsoleMode;
  PickFile(BootChosenFile, nullptr);
  mConsoleMode = nullptr;
}
