// The device paths that options are made of: from a file the shell can name, or from a handle.
#include <Library/DevicePathLib.h>
#include <Library/HandleParsingLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleFileSystem.h>

#include "BcfgCommand.h"

namespace {

// The first hard-drive media node of Path, NULL when there is none.
CONST EFI_DEVICE_PATH_PROTOCOL *FirstHardDriveNode(CONST EFI_DEVICE_PATH_PROTOCOL *Path) {
  // The result points into Path and is not a copy, so it must be duplicated before Path is freed.
  // Taken as a path of its own, it starts at the partition: PciRoot/Pci/Sata/HD/File becomes
  // HD/File.
  for (CONST EFI_DEVICE_PATH_PROTOCOL *Node = Path; !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    if (DevicePathType(Node) == MEDIA_DEVICE_PATH && DevicePathSubType(Node) == MEDIA_HARDDRIVE_DP) {
      return Node;
    }
  }
  return nullptr;
}

UINTN CountOrZero(EFI_STATUS Status, UINTN Count) {
  return EFI_ERROR(Status) ? 0 : Count;
}

}  // namespace

// Accepts a name that matches exactly one file and that file must have opened. Status starts as a
// failure, so the error branches need only print their message unless they report another code.
// The returned path is a fresh allocation that the caller must free; on failure it is NULL.
EFI_DEVICE_PATH_PROTOCOL *BcfgFileDevicePath(IN CONST CHAR16 *FileName, IN BOOLEAN FromHardDrive,
                                             OUT SHELL_STATUS *Status) {
  *Status = SHELL_INVALID_PARAMETER;
  EFI_SHELL_FILE_INFO *List = nullptr;
  if (EFI_ERROR(ShellLibOpenFileList(FileName, EFI_FILE_MODE_READ, &List)) || List == nullptr) {
    BcfgPrint(STR_GEN_FILE_OPEN, FileName);
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Result = nullptr;
  EFI_LIST_ENTRY *First = GetFirstNode(&List->Link);
  // On an empty list GetFirstNode gives back the list head, so File is not a real entry yet. It is
  // read only after the branches below have ruled out an empty list.
  auto *File = reinterpret_cast<EFI_SHELL_FILE_INFO *>(First);
  if (First == &List->Link) {
    BcfgPrint(STR_GEN_FILE_OPEN, FileName);
  } else if (GetNextNode(&List->Link, First) != &List->Link) {
    BcfgPrint(STR_BCFG_FILE_MULTIPLE, FileName);
  } else if (EFI_ERROR(File->Status)) {
    BcfgPrint(STR_BCFG_FILE_NOT_OPENED, FileName);
  } else if (EFI_DEVICE_PATH_PROTOCOL *Path = gShellProtocolInstance->GetDevicePathFromFilePath(File->FullName);
             Path == nullptr) {
    BcfgPrint(STR_BCFG_FILE_NO_PATH, File->FullName);
    *Status = SHELL_UNSUPPORTED;
  } else {
    // A path without a hard-drive node gives a NULL Start and so a failure with no message from
    // here. The copy is made before PoolFree(Path) because Start may point into the middle of that
    // buffer.
    CONST EFI_DEVICE_PATH_PROTOCOL *Start = FromHardDrive ? FirstHardDriveNode(Path) : Path;
    Result = Start != nullptr ? DuplicateDevicePath(Start) : nullptr;
    *Status = Result != nullptr ? SHELL_SUCCESS : SHELL_INVALID_PARAMETER;
    PoolFree(Path);
  }
  ShellLibFreeFileList(&List);
  return Result;
}

// Joins the path of the device an image was loaded from to the image's file path on it. On success
// the caller owns the joined path. FilePath is left unwritten if either protocol cannot be opened.
EFI_STATUS BcfgDriverImagePath(IN EFI_HANDLE ImageHandle, OUT EFI_DEVICE_PATH_PROTOCOL **FilePath) {
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image),
                                        gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_DEVICE_PATH_PROTOCOL *DevicePath = nullptr;
  // A failure here is kept in Status rather than returned at once, so that the loaded image
  // protocol opened above is still closed.
  Status = gBS->OpenProtocol(Image->DeviceHandle, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID **>(&DevicePath),
                             gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (!EFI_ERROR(Status)) {
    *FilePath = AppendDevicePath(DevicePath, Image->FilePath);
    gBS->CloseProtocol(Image->DeviceHandle, &gEfiDevicePathProtocolGuid, gImageHandle, nullptr);
    if (*FilePath == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
    }
  }
  gBS->CloseProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, gImageHandle, nullptr);
  return Status;
}

// An unknown index prints a message and leaves Facts unwritten. TRUE means the handle exists;
// whether a device path was found for it is not checked here, so the caller has to look.
BOOLEAN BcfgNumberedHandle(IN UINTN HandleIndex, OUT BCFG_HANDLE_FACTS *Facts) {
  EFI_HANDLE Handle = HandleParsingHandleFromIndex(HandleIndex);
  if (Handle == nullptr) {
    BcfgPrint(STR_GEN_PARAM_INV, u"Handle Number");
    return FALSE;
  }
  UINTN Count = 0;
  UINTN Related = CountOrZero(HandleParsingMatchRelations(nullptr, Handle, 0x00C, &Count, nullptr), Count);
  Count = 0;
  Related += CountOrZero(HandleParsingMatchRelations(nullptr, Handle, HandleRelationParent, &Count, nullptr), Count);
  Count = 0;
  Related += CountOrZero(HandleParsingChildControllers(Handle, &Count, nullptr), Count);
  *Facts = {Handle, Related != 0, GetHandleDevicePath(Handle)};
  return TRUE;
}
