// The image of a load option: the first full path of its short-form path whose file is an image of the
// option's kind, and loading it.
#include "BmInternal.h"

#include <Library/DebugLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

void DebugExpansion(EFI_DEVICE_PATH_PROTOCOL *FilePath, EFI_DEVICE_PATH_PROTOCOL *FullPath) {
  CHAR16 *From = FormatDevicePathText(FilePath, FALSE, TRUE);
  CHAR16 *To = FormatDevicePathText(FullPath, FALSE, TRUE);
  DEBUG_MSG(DebugLevelInfo, "[Bds] Expand %s -> %s\n", From, To);
  if (From != nullptr) {
    PoolFree(From);
  }
  if (To != nullptr) {
    PoolFree(To);
  }
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *FindLoadOptionFile(EFI_DEVICE_PATH_PROTOCOL *FilePath, LOAD_OPTION_TYPE OptionType,
                                             VOID **Buffer, UINTN *Size) {
  *Buffer = nullptr;
  EFI_DEVICE_PATH_PROTOCOL *Full = nullptr;
  for (;;) {
    EFI_DEVICE_PATH_PROTOCOL *Next = NextFullLoadOptionPath(FilePath, Full);
    if (Full != nullptr) {
      PoolFree(Full);
    }
    Full = Next;
    if (Full == nullptr) {
      return nullptr;
    }
    *Buffer = ReadLoadOptionFile(Full, Size);
    if (*Buffer != nullptr && IsLoadOptionImage(*Buffer, *Size, OptionType)) {
      DebugExpansion(FilePath, Full);
      return Full;
    }
    if (*Buffer != nullptr) {
      PoolFree(*Buffer);
      *Buffer = nullptr;
    }
    if (EFI_DEVICE_PATH_PROTOCOL *RamDisk = RamDiskPathOf(FilePath); RamDisk != nullptr) {
      ReleaseRamDisk(RamDisk);
      PoolFree(RamDisk);
    }
  }
}

EFI_STATUS LoadOptionImage(EFI_DEVICE_PATH_PROTOCOL *FullPath, VOID *File, UINTN FileSize, EFI_HANDLE *Image) {
  *Image = nullptr;
  const EFI_STATUS Status = gBS->LoadImage(TRUE, gImageHandle, FullPath, File, FileSize, Image);
  // An image refused by the platform's verification may still have been given a handle.
  if (Status == EFI_SECURITY_VIOLATION && *Image != nullptr) {
    gBS->UnloadImage(*Image);
    *Image = nullptr;
  }
  return Status;
}
