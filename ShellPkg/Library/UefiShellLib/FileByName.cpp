// Opening, creating and deleting files by name, and telling files from directories.
#include <Internal/ShellFileHandle.h>
#include <Internal/ShellPool.h>
#include <Library/FileHandleLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/UnicodeCollation.h>

#include "ShellFileFunctions.h"

namespace {

constinit EFI_UNICODE_COLLATION_PROTOCOL *mShellLibCollation = nullptr;

EFI_STATUS LocateCollation() {
  if (mShellLibCollation != nullptr) {
    return EFI_SUCCESS;
  }
  const EFI_STATUS Status =
      gBS->LocateProtocol(&gEfiUnicodeCollation2ProtocolGuid, nullptr, reinterpret_cast<VOID **>(&mShellLibCollation));
  if (EFI_ERROR(Status)) {
    mShellLibCollation = nullptr;
  }
  return Status;
}

// Whether the directory could be made is left to the open of the file in it.
VOID CreateParentDirectory(CONST CHAR16 *FileName) {
  CHAR16 *Parent = ShellCopyText(FileName);
  if (Parent == nullptr) {
    return;
  }
  ShellPathCleanUp(Parent);
  SHELL_FILE_HANDLE Directory = nullptr;
  if (ShellPathDropLastItem(Parent) && !EFI_ERROR(ShellLibCreateDirectory(Parent, &Directory))) {
    ShellLibCloseFile(&Directory);
  }
  PoolFree(Parent);
}

// The shell's own objects (the standard streams, variable files) carry no file information to set.
EFI_STATUS SetAttributes(SHELL_FILE_HANDLE FileHandle, UINT64 Attributes) {
  EFI_FILE_INFO *Info = mShellFileFunctions.GetFileInfo(FileHandle);
  if (Info == nullptr) {
    return EFI_SUCCESS;
  }
  Info->Attribute = Attributes;
  const EFI_STATUS Status = mShellFileFunctions.SetFileInfo(FileHandle, Info);
  PoolFree(Info);
  return Status;
}

// A map name alone, or followed by the root's '\', names the root of a mapped volume.
BOOLEAN NamesMappedRoot(CONST CHAR16 *Name) {
  CONST CHAR16 *Colon = StrStr(Name, u":");
  if (Colon == nullptr || (Colon[1] != u'\0' && StrCompare(Colon + 1, u"\\") != 0)) {
    return FALSE;
  }
  CHAR16 *MapName = ShellCopyText(Name);
  if (MapName == nullptr) {
    return FALSE;
  }
  MapName[Colon - Name + 1] = u'\0';
  const BOOLEAN Mapped = gShellProtocolInstance->GetDevicePathFromMap(MapName) != nullptr;
  PoolFree(MapName);
  return Mapped;
}

// Opens Name for reading; *IsDirectory tells what it is.
EFI_STATUS OpenToLook(CONST CHAR16 *Name, BOOLEAN *IsDirectory) {
  SHELL_FILE_HANDLE Handle = nullptr;
  const EFI_STATUS Status = ShellLibOpenFileByName(Name, &Handle, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // An open file whose information cannot be had is neither a file nor a directory yet.
  const EFI_STATUS Kind = IsDirectoryHandle(static_cast<EFI_FILE_HANDLE>(Handle));
  *IsDirectory = Kind == EFI_SUCCESS;
  ShellLibCloseFile(&Handle);
  return Kind == EFI_SUCCESS || Kind == EFI_NOT_FOUND ? EFI_SUCCESS : Kind;
}

}  // namespace

// Creating a file first creates the directory it goes into (one level), then gives the new file Attributes.
EFI_STATUS EFIAPI ShellLibOpenFileByName(IN CONST CHAR16 *FileName, OUT SHELL_FILE_HANDLE *FileHandle,
                                         IN UINT64 OpenMode, IN UINT64 Attributes) {
  if (FileName == nullptr || FileHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (gShellProtocolInstance == nullptr) {
    return EFI_UNSUPPORTED;
  }
  const BOOLEAN Create = (OpenMode & EFI_FILE_MODE_CREATE) != 0;
  if (Create && (Attributes & EFI_FILE_DIRECTORY) != 0) {
    return ShellLibCreateDirectory(FileName, FileHandle);
  }
  if (Create) {
    CreateParentDirectory(FileName);
  }
  EFI_STATUS Status = gShellProtocolInstance->OpenFileByName(FileName, FileHandle, OpenMode);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = LocateCollation();
  if (!EFI_ERROR(Status) && Create && !ShellIsNulName(mShellLibCollation, FileName)) {
    Status = SetAttributes(*FileHandle, Attributes);
  }
  if (EFI_ERROR(Status)) {
    ShellLibCloseFile(FileHandle);
    *FileHandle = nullptr;
  }
  return Status;
}

EFI_STATUS EFIAPI ShellLibCreateDirectory(IN CONST CHAR16 *DirectoryName, OUT SHELL_FILE_HANDLE *FileHandle) {
  if (gShellProtocolInstance == nullptr) {
    return EFI_UNSUPPORTED;
  }
  return gShellProtocolInstance->CreateFile(DirectoryName, EFI_FILE_DIRECTORY, FileHandle);
}

// Only what exists is opened, and without the create bit, so deleting never makes a file or directory first.
EFI_STATUS EFIAPI ShellLibDeleteFileByName(IN CONST CHAR16 *FileName) {
  EFI_STATUS Status = ShellLibFileExists(FileName);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  SHELL_FILE_HANDLE Handle = nullptr;
  Status = ShellLibOpenFileByName(FileName, &Handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return ShellLibDeleteFile(&Handle);
}

EFI_STATUS EFIAPI ShellLibIsFile(IN CONST CHAR16 *Name) {
  BOOLEAN IsDirectory = FALSE;
  const EFI_STATUS Status = OpenToLook(Name, &IsDirectory);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return IsDirectory ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// The root of a mapped volume counts as a directory even when it cannot be opened.
EFI_STATUS EFIAPI ShellLibIsDirectory(IN CONST CHAR16 *DirName) {
  BOOLEAN IsDirectory = FALSE;
  const EFI_STATUS Status = OpenToLook(DirName, &IsDirectory);
  if (!EFI_ERROR(Status)) {
    return IsDirectory ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  return DirName != nullptr && gShellProtocolInstance != nullptr && NamesMappedRoot(DirName) ? EFI_SUCCESS : Status;
}
