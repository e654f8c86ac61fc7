// Reading the file a full load-option path names, from a firmware volume, a file system or a load file.
#include "BmInternal.h"

#include <Guid/FileInfo.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/FirmwareVolume2.h>
#include <Protocol/LoadFile.h>
#include <Protocol/SimpleFileSystem.h>

namespace {

// Turns a full device path into the bytes of the file it names, in a pool buffer the caller owns.
// Three readers are tried in turn: firmware volume, file system, load file. Each one locates the
// deepest handle carrying its protocol, takes the rest of the path as the name within that source,
// and returns null when it cannot deliver. A null result passes control to the next reader, so the
// returned pointer, not the size, tells whether a file was read.
constexpr EFI_SECTION_TYPE SectionPe32 = 0x10;

// Prefers the file's PE32 section and falls back to the whole file, which serves files that have
// no such section.
VOID *ReadFromFirmwareVolume(EFI_DEVICE_PATH_PROTOCOL *FilePath, UINTN *FileSize) {
  EFI_DEVICE_PATH_PROTOCOL *Remaining = nullptr;
  EFI_HANDLE Handle = LocatePathHandle(&gEfiFirmwareVolume2ProtocolGuid, FilePath, &Remaining);
  const EFI_GUID *Name = Handle != nullptr ? GetFvFileNameFromNode(Remaining) : nullptr;
  auto *Volume =
      Name != nullptr
          ? static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *>(ProtocolOf(Handle, &gEfiFirmwareVolume2ProtocolGuid))
          : nullptr;
  if (Volume == nullptr) {
    return nullptr;
  }
  // A null buffer pointer asks the firmware volume to allocate the memory itself.
  VOID *Buffer = nullptr;
  UINT32 Authentication = 0;
  if (!EFI_ERROR(Volume->ReadSection(Volume, Name, SectionPe32, 0, &Buffer, FileSize, &Authentication))) {
    return Buffer;
  }
  // The pointer must be null again before ReadFile, which would otherwise treat it as a buffer
  // supplied by the caller.
  if (Buffer != nullptr) {
    PoolFree(Buffer);
    Buffer = nullptr;
  }
  EFI_FV_FILETYPE Type = 0;
  EFI_FV_FILE_ATTRIBUTES Attributes = 0;
  if (!EFI_ERROR(Volume->ReadFile(Volume, Name, &Buffer, FileSize, &Type, &Attributes, &Authentication))) {
    return Buffer;
  }
  if (Buffer != nullptr) {
    PoolFree(Buffer);
  }
  return nullptr;
}

// The file named by the file-path nodes behind a volume, opened read-only; NULL when another node is met.
EFI_FILE_PROTOCOL *OpenAlongPath(EFI_FILE_PROTOCOL *Root, EFI_DEVICE_PATH_PROTOCOL *Remaining) {
  // Takes over Root: each directory is closed once its child has been tried, and on failure no
  // handle is left open. With no nodes before the end, Root itself is returned.
  EFI_FILE_PROTOCOL *Current = Root;
  for (EFI_DEVICE_PATH_PROTOCOL *Node = Remaining; !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    const UINTN NodeSize = DevicePathNodeSize(Node);
    EFI_FILE_PROTOCOL *Next = nullptr;
    // The node's name is copied so that it is aligned and terminated inside the node.
    CHAR16 *Name = IsNode(Node, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP) && NodeSize > END_DEVICE_PATH_LENGTH
                       ? static_cast<CHAR16 *>(PoolAllocZero(NodeSize - END_DEVICE_PATH_LENGTH + sizeof(CHAR16)))
                       : nullptr;
    if (Name != nullptr) {
      // The name follows the 4-byte node header. A 30-byte node has 26 bytes of name, copied into
      // 28 zeroed bytes, so a terminator is present even if the node lacks one.
      CopyMem(Name, reinterpret_cast<UINT8 *>(Node) + END_DEVICE_PATH_LENGTH, NodeSize - END_DEVICE_PATH_LENGTH);
      if (EFI_ERROR(Current->Open(Current, &Next, Name, EFI_FILE_MODE_READ, 0))) {
        Next = nullptr;
      }
      PoolFree(Name);
    }
    // An opened child does not depend on its parent's handle, so the parent can be closed before
    // moving on.
    Current->Close(Current);
    if (Next == nullptr) {
      return nullptr;
    }
    Current = Next;
  }
  return Current;
}

VOID *ReadFromFileSystem(EFI_DEVICE_PATH_PROTOCOL *FilePath, UINTN *FileSize) {
  EFI_DEVICE_PATH_PROTOCOL *Remaining = nullptr;
  EFI_HANDLE Handle = LocatePathHandle(&gEfiSimpleFileSystemProtocolGuid, FilePath, &Remaining);
  auto *Volume =
      Handle != nullptr
          ? static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(ProtocolOf(Handle, &gEfiSimpleFileSystemProtocolGuid))
          : nullptr;
  EFI_FILE_PROTOCOL *Root = nullptr;
  if (Volume == nullptr || EFI_ERROR(Volume->OpenVolume(Volume, &Root))) {
    return nullptr;
  }
  // Root is not closed here on either outcome, because OpenAlongPath has closed it or returned it
  // as File.
  EFI_FILE_PROTOCOL *File = OpenAlongPath(Root, Remaining);
  if (File == nullptr) {
    return nullptr;
  }
  VOID *Buffer = nullptr;
  UINTN InfoSize = 0;
  EFI_FILE_INFO *Info = nullptr;
  // The first GetInfo, with no buffer, reports the size needed. The chain then stops at the first
  // failure, and a directory is refused since its contents are not a file image.
  if (File->GetInfo(File, &gEfiFileInfoGuid, &InfoSize, nullptr) == EFI_BUFFER_TOO_SMALL &&
      (Info = static_cast<EFI_FILE_INFO *>(PoolAlloc(InfoSize))) != nullptr &&
      !EFI_ERROR(File->GetInfo(File, &gEfiFileInfoGuid, &InfoSize, Info)) &&
      (Info->Attribute & EFI_FILE_DIRECTORY) == 0) {
    UINTN Size = UINTN(Info->FileSize);
    // An empty file still gets one byte, so a null Buffer keeps meaning failure.
    Buffer = PoolAlloc(Size != 0 ? Size : 1);
    // Read replaces Size with the number of bytes delivered, and that is what the caller receives.
    if (Buffer != nullptr && EFI_ERROR(File->Read(File, &Size, Buffer))) {
      PoolFree(Buffer);
      Buffer = nullptr;
    }
    *FileSize = Size;
  }
  if (Info != nullptr) {
    PoolFree(Info);
  }
  File->Close(File);
  return Buffer;
}

VOID *ReadFromLoadFile(EFI_DEVICE_PATH_PROTOCOL *FilePath, UINTN *FileSize) {
  EFI_DEVICE_PATH_PROTOCOL *Remaining = nullptr;
  EFI_HANDLE Handle = LocatePathHandle(&gEfiLoadFileProtocolGuid, FilePath, &Remaining);
  auto *LoadFile = Handle != nullptr
                       ? static_cast<EFI_LOAD_FILE_PROTOCOL *>(ProtocolOf(Handle, &gEfiLoadFileProtocolGuid))
                       : nullptr;
  UINTN Size = 0;
  // A call without a buffer asks for the size. Any answer but EFI_BUFFER_TOO_SMALL, including the
  // warning for a file-system image, means there is no plain file to read here.
  if (LoadFile == nullptr || LoadFile->LoadFile(LoadFile, Remaining, TRUE, &Size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  VOID *Buffer = PoolAlloc(Size);
  if (Buffer != nullptr && EFI_ERROR(LoadFile->LoadFile(LoadFile, Remaining, TRUE, &Size, Buffer))) {
    PoolFree(Buffer);
    return nullptr;
  }
  *FileSize = Size;
  return Buffer;
}

}  // namespace

// An empty file counts as found and ends the search. The caller frees the result with PoolFree.
VOID *EFIAPI ReadLoadOptionFile(IN EFI_DEVICE_PATH_PROTOCOL *FilePath, OUT UINTN *FileSize) {
  *FileSize = 0;
  VOID *Buffer = ReadFromFirmwareVolume(FilePath, FileSize);
  if (Buffer == nullptr) {
    Buffer = ReadFromFileSystem(FilePath, FileSize);
  }
  if (Buffer == nullptr) {
    Buffer = ReadFromLoadFile(FilePath, FileSize);
  }
  return Buffer;
}
