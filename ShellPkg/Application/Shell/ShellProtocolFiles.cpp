// The shell protocol's members that open, create, delete and close files by name.
#include "ShellProtocolFiles.h"

#include <Internal/ShellFileHandle.h>
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "FileHandleWrappers.h"
#include "Shell.h"
#include "ShellProtocolMappings.h"
#include "ShellEnvVar.h"

namespace {

// ">v" followed by the name of a shell variable; only a volatile one (or one that does not exist yet) may be
// written, since the file's contents end up in the variable.
EFI_STATUS OpenEnvironmentFile(CONST CHAR16 *Name, BOOLEAN Write, SHELL_FILE_HANDLE *FileHandle) {
  BOOLEAN Volatile = TRUE;
  const EFI_STATUS Status = ShellEnvVolatileQuery(Name, &Volatile);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (!Volatile && Write) {
    return EFI_INVALID_PARAMETER;
  }
  *FileHandle = NewEnvironmentFile(Name);
  return *FileHandle != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

BOOLEAN IsEnvironmentName(CONST CHAR16 *FileName) {
  return StrnCompare(FileName, u">v", 2) == 0;
}

// The standard streams and the NUL file, in the order their names are tested. EFI_NOT_FOUND: no such name.
EFI_STATUS OpenSpecialName(CONST CHAR16 *FileName, UINT64 OpenMode, SHELL_FILE_HANDLE *FileHandle) {
  const BOOLEAN Read = (OpenMode & EFI_FILE_MODE_READ) != 0;
  const BOOLEAN Write = (OpenMode & EFI_FILE_MODE_WRITE) != 0;
  if (StrCompare(FileName, u">i") == 0) {
    *FileHandle = Write ? nullptr : ShellInfoObject.NewShellParametersProtocol->StdIn;
  } else if (StrCompare(FileName, u">o") == 0) {
    *FileHandle = Read ? nullptr : &ShellStdOutFile;
  } else if (ShellIsNulName(gShellCollation, FileName)) {
    *FileHandle = &ShellNulFile;
  } else if (StrCompare(FileName, u">e") == 0) {
    *FileHandle = Read ? nullptr : &ShellStdErrFile;
  } else if (IsEnvironmentName(FileName)) {
    return OpenEnvironmentFile(FileName + 2, Write, FileHandle);
  } else {
    return EFI_NOT_FOUND;
  }
  return *FileHandle != nullptr ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

// A file name is resolved against the mappings and opened along the device path it gives.
EFI_STATUS OpenPathName(CONST CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes, SHELL_FILE_HANDLE *FileHandle) {
  EFI_DEVICE_PATH_PROTOCOL *DevicePath = ShellGetDevicePathFromFilePath(FileName);
  if (DevicePath == nullptr) {
    // No device path for a volume the shell has mapped: the pool ran out on the way.
    return ShellPathNamesKnownMapping(FileName) ? EFI_OUT_OF_RESOURCES : EFI_NOT_FOUND;
  }
  const EFI_STATUS Status = OpenFileAlongDevicePath(DevicePath, FileHandle, OpenMode, Attributes);
  PoolFree(DevicePath);
  return Status;
}

// The node copied to a buffer of its own: aligned, and with its text always ended even when the node's is not.
FILEPATH_DEVICE_PATH *AlignedNode(CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  const UINTN Size = DevicePathNodeSize(Node);
  auto *Copy = static_cast<FILEPATH_DEVICE_PATH *>(PoolAllocZero(Size + sizeof(CHAR16)));
  if (Copy != nullptr) {
    CopyMem(Copy, Node, Size);
  }
  return Copy;
}

BOOLEAN IsFilePathNode(CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  return DevicePathType(Node) == MEDIA_DEVICE_PATH && DevicePathSubType(Node) == MEDIA_FILEPATH_DP &&
         DevicePathNodeSize(Node) >= SIZE_OF_FILEPATH_DEVICE_PATH;
}

// Opens Name below Parent. A directory on the way is first opened as it is; only when that fails and the
// caller creates is it created, as a directory, so that the walk can go on below it.
EFI_STATUS OpenNode(EFI_FILE_PROTOCOL *Parent, CHAR16 *Name, BOOLEAN Last, UINT64 OpenMode, UINT64 Attributes,
                    EFI_FILE_PROTOCOL **Child) {
  if (Last) {
    return Parent->Open(Parent, Child, Name, OpenMode, Attributes);
  }
  EFI_STATUS Status = Parent->Open(Parent, Child, Name, OpenMode & ~EFI_FILE_MODE_CREATE, 0);
  if (EFI_ERROR(Status) && (OpenMode & EFI_FILE_MODE_CREATE) != 0) {
    Status = Parent->Open(Parent, Child, Name, OpenMode, EFI_FILE_DIRECTORY);
  }
  return Status;
}

}  // namespace

EFI_STATUS OpenFileAlongDevicePath(IN EFI_DEVICE_PATH_PROTOCOL *DevicePath, OUT SHELL_FILE_HANDLE *FileHandle,
                                   IN UINT64 OpenMode, IN UINT64 Attributes) {
  if (FileHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *FileHandle = nullptr;
  SHELL_FILE_HANDLE Root = nullptr;
  EFI_STATUS Status = ShellOpenRoot(DevicePath, &Root);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_DEVICE_PATH_PROTOCOL *Node = DevicePath;
  EFI_HANDLE Device = nullptr;
  Status = gBS->LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &Node, &Device);
  if (EFI_ERROR(Status)) {
    ShellCloseFile(Root);
    return Status;
  }
  // The root keeps its open-file record only when it is the answer: closing it on the way drops the record,
  // and a handle below it gets none.
  EFI_FILE_PROTOCOL *Current = ShellAsFile(Root);
  while (!EFI_ERROR(Status) && !IsDevicePathEnd(Node)) {
    if (!IsFilePathNode(Node)) {
      Status = EFI_UNSUPPORTED;
      break;
    }
    FILEPATH_DEVICE_PATH *Aligned = AlignedNode(Node);
    if (Aligned == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
      break;
    }
    Node = DevicePathNextNode(Node);
    EFI_FILE_PROTOCOL *Child = nullptr;
    Status = OpenNode(Current, Aligned->PathName, IsDevicePathEnd(Node), OpenMode, Attributes, &Child);
    PoolFree(Aligned);
    ShellCloseFile(Current);
    Current = EFI_ERROR(Status) ? nullptr : Child;
  }
  if (EFI_ERROR(Status)) {
    if (Current != nullptr) {
      ShellCloseFile(Current);
    }
    return Status;
  }
  *FileHandle = Current;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellOpenFileByName(IN CONST CHAR16 *FileName, OUT SHELL_FILE_HANDLE *FileHandle,
                                      IN UINT64 OpenMode) {
  if (FileName == nullptr || FileHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *FileHandle = nullptr;
  const EFI_STATUS Status = OpenSpecialName(FileName, OpenMode, FileHandle);
  return Status != EFI_NOT_FOUND ? Status : OpenPathName(FileName, OpenMode, 0, FileHandle);
}

EFI_STATUS EFIAPI ShellCreateFile(IN CONST CHAR16 *FileName, IN UINT64 FileAttribs, OUT SHELL_FILE_HANDLE *FileHandle) {
  if (FileName == nullptr || FileHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *FileHandle = nullptr;
  if (IsEnvironmentName(FileName)) {
    return OpenEnvironmentFile(FileName + 2, TRUE, FileHandle);
  }
  return OpenPathName(FileName, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, FileAttribs,
                      FileHandle);
}

EFI_STATUS EFIAPI ShellDeleteFileByName(IN CONST CHAR16 *FileName) {
  SHELL_FILE_HANDLE Handle = nullptr;
  const EFI_STATUS Status = ShellOpenFileByName(FileName, &Handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  OpenFileTableRemove(Handle);
  return mShellProtocol.DeleteFile(Handle);
}

EFI_STATUS EFIAPI ShellCloseFile(IN SHELL_FILE_HANDLE FileHandle) {
  OpenFileTableRemove(FileHandle);
  if (FileHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return ShellAsFile(FileHandle)->Close(ShellAsFile(FileHandle));
}
