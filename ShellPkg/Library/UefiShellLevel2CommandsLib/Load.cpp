/*
 * Loads driver images into memory, starts them and, unless told otherwise, connects controllers so
 * that the new drivers can bind. Each argument is opened as a pattern, and each file it matches
 * goes through LoadOneDriver, which prints the outcome of loading and starting. A failure does not
 * stop the remaining files; it is remembered and decides the command's status at the end.
 */
#include <Internal/ShellPool.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleFileSystem.h>

#include "Level2Commands.h"

namespace {

// The entry with a null name ends the table.
constexpr SHELL_FLAG_ITEM kLoadFlags[] = {{u"-nc", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

// The firmware picks the memory type from the image's subsystem: drivers get boot or runtime
// services code, applications get loader code.
BOOLEAN IsDriver(CONST EFI_LOADED_IMAGE_PROTOCOL *Loaded) {
  return Loaded->ImageCodeType == EfiBootServicesCode || Loaded->ImageCodeType == EfiRuntimeServicesCode;
}

// Every controller, so that new drivers bind to their devices; what each connection answers does not matter.
EFI_STATUS ConnectEverything() {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  const EFI_STATUS Status = gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    // TRUE makes the connection recursive, so child controllers created on the way are connected
    // as well.
    gBS->ConnectController(Handles[Index], nullptr, nullptr, TRUE);
  }
  // LocateHandleBuffer allocated the array, and releasing it is the caller's duty.
  gBS->FreePool(Handles);
  return EFI_SUCCESS;
}

// Loads, checks and starts one driver image; an application is refused and unloaded without running.
EFI_STATUS LoadOneDriver(CONST CHAR16 *FileName, BOOLEAN Connect) {
  ShellCommandInitCollation();
  EFI_DEVICE_PATH_PROTOCOL *DevicePath = gShellProtocolInstance->GetDevicePathFromFilePath(FileName);
  if (DevicePath == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ShellPoolGuard Guard{DevicePath};
  EFI_HANDLE Image = nullptr;
  // With no source buffer, the firmware reads the image from the device path itself. The image is
  // only in memory after this; none of its code has run.
  EFI_STATUS Status = gBS->LoadImage(FALSE, gImageHandle, DevicePath, nullptr, 0, &Image);
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_LOAD_NOT_IMAGE, gShellLevel2HiiHandle, FileName);
    return Status;
  }
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Image, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Loaded))) ||
      !IsDriver(Loaded)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_LOAD_NOT_DRIVER, gShellLevel2HiiHandle, FileName);
    // For an image that was never started, Exit unloads it, so the refused file does not stay in
    // memory.
    gBS->Exit(Image, EFI_INVALID_PARAMETER, 0, nullptr);
    return EFI_INVALID_PARAMETER;
  }
  Status = gBS->StartImage(Image, nullptr, nullptr);
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_LOAD_ERROR, gShellLevel2HiiHandle, FileName, Status);
    return Status;
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_LOAD_LOADED, gShellLevel2HiiHandle, FileName, UINTN(Loaded->ImageBase), Status);
  // Connecting runs after each image that starts, so three files mean three passes. Its result
  // replaces the start status.
  return Connect ? ConnectEverything() : Status;
}

}  // namespace

// The first failing image of any value makes the command fail, whichever value it came from.
SHELL_STATUS EFIAPI ShellCommandRunLoad(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(u"load", kLoadFlags, [](SHELL_ARG_PACKAGE *Package) {
    if (ShellArgsGetPositional(Package, 1) == nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gShellLevel2HiiHandle, u"load");
      return SHELL_INVALID_PARAMETER;
    }
    const BOOLEAN Connect = !ShellArgsHasFlag(Package, u"-nc");
    SHELL_STATUS Status = SHELL_SUCCESS;
    EFI_STATUS Firmware = EFI_SUCCESS;
    for (UINTN Position = 1; CONST CHAR16 *Value = ShellArgsGetPositional(Package, Position); Position++) {
      EFI_SHELL_FILE_INFO *List = nullptr;
      if (EFI_ERROR(ShellLibOpenFileList(Value, EFI_FILE_MODE_READ, &List)) || List == nullptr) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_NOT_FOUND, gShellLevel2HiiHandle, u"load", Value);
        // Not fatal: the remaining values are still tried.
        Status = SHELL_NOT_FOUND;
        continue;
      }
      for (EFI_LIST_ENTRY *Link = GetFirstNode(&List->Link); Link != &List->Link;
           Link = GetNextNode(&List->Link, Link)) {
        const EFI_STATUS Loaded = LoadOneDriver(reinterpret_cast<EFI_SHELL_FILE_INFO *>(Link)->FullName, Connect);
        // Keeps the first error: once Firmware holds one, a later success cannot clear it.
        Firmware = EFI_ERROR(Firmware) ? Firmware : Loaded;
      }
      ShellLibFreeFileList(&List);
    }
    // A value that matched nothing outranks a failed image: if one name is missing and another
    // file fails to start, the result is SHELL_NOT_FOUND.
    return EFI_ERROR(Firmware) && Status == SHELL_SUCCESS ? SHELL_DEVICE_ERROR : Status;
  });
}
