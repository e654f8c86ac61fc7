/*
 * Opens the root of a volume and creates empty entries beneath it. A creation refuses names that
 * could leave the directory before it touches the volume, then opens the joined path in create
 * mode and closes the new entry and the root again. Just the path outlives a successful call, and
 * it belongs to the caller.
 */
#include "FileExplorerFiles.h"

#include <Library/BaseLib.h>
#include <Library/FileExplorerLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

bool StaysInDirectory(const CHAR16 *Name) {
  for (const CHAR16 *At = Name; *At != 0; ++At) {
    if (*At == u'\\') {
      return false;
    }
  }
  // Dots are refused as a whole name, not as a prefix: "..a" passes, ".." does not.
  return StrCompare(Name, u".") != 0 && StrCompare(Name, u"..") != 0;
}

}  // namespace

EFI_STATUS OpenVolumeRoot(EFI_HANDLE Volume, EFI_FILE_PROTOCOL **Root) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem = nullptr;
  const EFI_STATUS Status =
      gBS->HandleProtocol(Volume, &gEfiSimpleFileSystemProtocolGuid, reinterpret_cast<VOID **>(&FileSystem));
  return EFI_ERROR(Status) ? Status : FileSystem->OpenVolume(FileSystem, Root);
}

EFI_STATUS CreateInDirectory(EFI_HANDLE Volume, const CHAR16 *Directory, const CHAR16 *Name, BOOLEAN IsFile,
                             CHAR16 **FullName) {
  *FullName = nullptr;
  if (!StaysInDirectory(Name)) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_FILE_PROTOCOL *Root = nullptr;
  EFI_STATUS Status = OpenVolumeRoot(Volume, &Root);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CHAR16 *Full = AppendFileName(Directory, Name);
  EFI_FILE_PROTOCOL *Made = nullptr;
  // When the join fails the open is skipped and Made stays null, so the root alone is left to
  // close.
  Status = Full == nullptr
               ? EFI_OUT_OF_RESOURCES
               : Root->Open(Root, &Made, Full, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE,
                            IsFile ? 0 : EFI_FILE_DIRECTORY);
  if (Made != nullptr) {
    Made->Close(Made);
  }
  Root->Close(Root);
  if (EFI_ERROR(Status)) {
    if (Full != nullptr) {
      PoolFree(Full);
    }
    return Status;
  }
  *FullName = Full;
  return EFI_SUCCESS;
}
