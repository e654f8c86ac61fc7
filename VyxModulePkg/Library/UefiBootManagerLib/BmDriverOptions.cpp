// The driver options of DriverOrder, loaded and started before any boot option, as the boot manager must.
#include "BmInternal.h"

#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/LoadedImage.h>
#include <Uefi/UefiLoadOption.h>

namespace {

// Gives a started driver its optional data. A driver stays resident and may keep the pointer, so it gets a
// copy of its own, which goes with the image when the driver fails.
VOID *GiveLoadOptions(EFI_HANDLE Image, const LOAD_OPTION_RECORD &Option) {
  auto *Loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(ProtocolOf(Image, &gEfiLoadedImageProtocolGuid));
  if (Loaded == nullptr || Option.OptionalDataSize == 0) {
    return nullptr;
  }
  VOID *Copy = PoolAllocCopy(Option.OptionalDataSize, Option.OptionalData);
  if (Copy != nullptr) {
    Loaded->LoadOptions = Copy;
    Loaded->LoadOptionsSize = Option.OptionalDataSize;
  }
  return Copy;
}

void StartDriverOption(LOAD_OPTION_RECORD *Option) {
  ConnectAlongPath(Option->FilePath, nullptr);
  VOID *File = nullptr;
  UINTN FileSize = 0;
  EFI_DEVICE_PATH_PROTOCOL *FullPath = FindLoadOptionFile(Option->FilePath, LoadOptionTypeDriver, &File, &FileSize);
  if (FullPath == nullptr) {
    Option->Status = EFI_NOT_FOUND;
    return;
  }
  EFI_HANDLE Image = nullptr;
  Option->Status = LoadOptionImage(FullPath, File, FileSize, &Image);
  PoolFree(File);
  PoolFree(FullPath);
  if (EFI_ERROR(Option->Status)) {
    return;
  }
  VOID *Options = GiveLoadOptions(Image, *Option);
  Option->Status = gBS->StartImage(Image, &Option->ExitDataSize, &Option->ExitData);
  if (EFI_ERROR(Option->Status) && Options != nullptr) {
    PoolFree(Options);
  }
}

}  // namespace

VOID EFIAPI LoadDriverOptions() {
  UINTN Count = 0;
  LOAD_OPTION_RECORD *Drivers = ReadAllLoadOptions(LoadOptionTypeDriver, &Count);
  bool Reconnect = false;
  for (UINTN Index = 0; Index < Count; ++Index) {
    LOAD_OPTION_RECORD &Driver = Drivers[Index];
    if ((Driver.Attributes & LOAD_OPTION_ACTIVE) == 0) {
      continue;
    }
    StartDriverOption(&Driver);
    if (EFI_ERROR(Driver.Status)) {
      DEBUG_MSG(DebugLevelWarning, "[Bds] Driver%04x (%s) did not start: %r\n", UINT32(Driver.OptionNumber),
                Driver.Description, Driver.Status);
    }
    if (Driver.ExitData != nullptr) {
      gBS->FreePool(Driver.ExitData);
      Driver.ExitData = nullptr;
    }
    Reconnect |= !EFI_ERROR(Driver.Status) && (Driver.Attributes & LOAD_OPTION_FORCE_RECONNECT) != 0;
  }
  if (Drivers != nullptr) {
    ReleaseLoadOptionArray(Drivers, Count);
  }
  if (Reconnect) {
    DisconnectEverything();
    ConnectEverything();
  }
}
