/*
 * Reads a volume's information record into zeroed pool that the caller frees, or returns null.
 */
#include <Internal/ShellFileHandle.h>

#include "Level2Commands.h"

EFI_FILE_SYSTEM_INFO *Level2ReadVolumeInfo(IN SHELL_FILE_HANDLE Handle) {
  EFI_FILE_PROTOCOL *File = ShellAsFile(Handle);
  UINTN Size = 0;
  if (File->GetInfo(File, &gEfiFileSystemInfoGuid, &Size, nullptr) != EFI_BUFFER_TOO_SMALL ||
      Size < SIZE_OF_EFI_FILE_SYSTEM_INFO + sizeof(CHAR16)) {
    return nullptr;
  }
  // The extra zeroed CHAR16 keeps the label terminated even when the record lacks its NUL.
  auto *Info = static_cast<EFI_FILE_SYSTEM_INFO *>(PoolAllocZero(Size + sizeof(CHAR16)));
  if (Info != nullptr && EFI_ERROR(File->GetInfo(File, &gEfiFileSystemInfoGuid, &Size, Info))) {
    PoolFree(Info);
    return nullptr;
  }
  return Info;
}
