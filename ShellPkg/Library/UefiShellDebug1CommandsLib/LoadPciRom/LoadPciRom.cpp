/*
 * Reads option ROM files into memory, has the UEFI drivers in them started, and then connects
 * controllers so that new drivers can bind. The command first opens the named files into one list,
 * then hands the entries to LoadFile in turn, which passes the bytes to LoadPciRomDrivers and
 * prints the status that comes back. Connecting comes last, because a driver can bind to a device
 * only once it has been started.
 */
#include "LoadPciRom.h"

#include <Internal/ShellPool.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/SimpleFileSystem.h>

namespace {

constexpr SHELL_FLAG_ITEM kLoadPciRomFlags[] = {{u"-nc", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

// One ROM file of the list: read whole and its drivers started.
SHELL_STATUS LoadFile(EFI_SHELL_FILE_INFO *File) {
  if (EFI_ERROR(File->Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_OPEN_FAIL, gDebug1PackageHandle, u"loadpcirom", File->FullName);
    return SHELL_INVALID_PARAMETER;
  }
  if (File->Info != nullptr && (File->Info->Attribute & EFI_FILE_DIRECTORY) != 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_IS_DIR, gDebug1PackageHandle, u"loadpcirom", File->FullName);
    return SHELL_INVALID_PARAMETER;
  }
  UINT64 Size = 0;
  // The upper bound keeps both the cast to UINTN and the extra byte below from wrapping: with a
  // 32-bit UINTN, a size of 0xFFFFFFFF would otherwise ask for 0 bytes.
  if (EFI_ERROR(ShellLibGetFileSize(File->Handle, &Size)) || Size >= static_cast<UINTN>(-1)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_READ_FAIL, gDebug1PackageHandle, u"loadpcirom", File->FullName);
    return SHELL_INVALID_PARAMETER;
  }
  // The extra byte makes an empty file ask for 1 byte instead of 0, so a null result means lack of
  // memory.
  auto *Rom = static_cast<UINT8 *>(PoolAllocZero(static_cast<UINTN>(Size) + 1));
  if (Rom == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_OUT_MEM, gDebug1PackageHandle, u"loadpcirom");
    return SHELL_OUT_OF_RESOURCES;
  }
  ShellPoolGuard Guard{Rom};
  UINTN Read = static_cast<UINTN>(Size);
  if (EFI_ERROR(ShellLibReadFile(File->Handle, &Read, Rom)) || Read != Size) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_READ_FAIL, gDebug1PackageHandle, u"loadpcirom", File->FullName);
    return SHELL_INVALID_PARAMETER;
  }
  // The driver status is only printed. A file that was read whole counts as success even if it
  // held no driver.
  const EFI_STATUS Status = LoadPciRomDrivers(Rom, Read, File->FullName);
  ShellPrintHiiAt(-1, -1, nullptr, STR_LOADPCIROM_LOAD_RESULT, gDebug1PackageHandle, File->FullName, Status);
  return SHELL_SUCCESS;
}

VOID ConnectEverything() {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  // The firmware allocates the handle array and the caller must free it; on an error there is
  // nothing to free.
  if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles))) {
    return;
  }
  for (UINTN Index = 0; Index < Count && !ShellLibCheckExecutionBreak(); Index++) {
    gBS->ConnectController(Handles[Index], nullptr, nullptr, TRUE);
  }
  PoolFree(Handles);
}

SHELL_STATUS RunLoadPciRom(SHELL_ARG_PACKAGE *Package) {
  const UINTN Count = ShellArgsCountPositional(Package);
  if (Count < 2) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gDebug1PackageHandle, u"loadpcirom");
    return SHELL_INVALID_PARAMETER;
  }
  // Read-only: a ROM on write-protected media or marked read-only loads as well.
  EFI_SHELL_FILE_INFO *List = nullptr;
  SHELL_STATUS Status = SHELL_SUCCESS;
  // Position 0 is the command's own name. Successive names add to the same list, and the first one
  // that fails ends the loop before a ROM is loaded.
  for (UINTN Index = 1; Index < Count && Status == SHELL_SUCCESS; Index++) {
    CONST CHAR16 *Name = ShellArgsGetPositional(Package, Index);
    if (EFI_ERROR(ShellLibOpenFileList(Name, EFI_FILE_MODE_READ, &List))) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_OPEN_FAIL, gDebug1PackageHandle, u"loadpcirom", Name);
      Status = SHELL_ACCESS_DENIED;
    }
  }
  if (Status == SHELL_SUCCESS && (List == nullptr || IsListEmpty(&List->Link))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_NOT_SPEC, gDebug1PackageHandle, u"loadpcirom");
    Status = SHELL_NOT_FOUND;
  } else if (Status == SHELL_SUCCESS) {
    for (EFI_LIST_ENTRY *Node = GetFirstNode(&List->Link); Node != &List->Link && !ShellLibCheckExecutionBreak();
         Node = GetNextNode(&List->Link, Node)) {
      // The cast needs Link to be the first member of EFI_SHELL_FILE_INFO. A failing file does not
      // stop the rest, and the last failure becomes the result.
      if (const SHELL_STATUS One = LoadFile(reinterpret_cast<EFI_SHELL_FILE_INFO *>(Node)); One != SHELL_SUCCESS) {
        Status = One;
      }
    }
  }
  if (List != nullptr) {
    ShellLibFreeFileList(&List);
  }
  // Reached after failures too, since files earlier in the list may have started drivers.
  if (!ShellArgsHasFlag(Package, u"-nc")) {
    ConnectEverything();
  }
  return Status;
}

}  // namespace

SHELL_STATUS EFIAPI LoadPciRomCommand(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(u"loadpcirom", kLoadPciRomFlags, FALSE, RunLoadPciRom);
}
