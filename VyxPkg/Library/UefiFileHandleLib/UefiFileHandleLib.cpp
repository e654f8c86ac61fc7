// Checked calls into EFI_FILE_PROTOCOL, file information, and directory walks.
#include <Library/FileHandleLib.h>
#include <Library/MemoryAllocationLib.h>

// Puts a null check in front of the EFI_FILE_PROTOCOL calls and otherwise passes their status
// through unchanged. The information functions rest on ReadHandleInfo, which fetches EFI_FILE_INFO
// into pool; the size and directory queries take one field from it and free it again.
// GetFileHandleInfo instead leaves the freeing to its caller.
EFI_STATUS EFIAPI FlushFileHandle(IN EFI_FILE_HANDLE FileHandle) {
  return FileHandle == nullptr ? EFI_INVALID_PARAMETER : FileHandle->Flush(FileHandle);
}

EFI_STATUS EFIAPI GetFileHandlePosition(IN EFI_FILE_HANDLE FileHandle, OUT UINT64 *Position) {
  if (FileHandle == nullptr || Position == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return FileHandle->GetPosition(FileHandle, Position);
}

EFI_STATUS EFIAPI SetFileHandlePosition(IN EFI_FILE_HANDLE FileHandle, IN UINT64 Position) {
  return FileHandle == nullptr ? EFI_INVALID_PARAMETER : FileHandle->SetPosition(FileHandle, Position);
}

// The protocol closes the handle even when the file could not be deleted, so it must not be used
// afterwards.
EFI_STATUS EFIAPI DeleteFileHandle(IN EFI_FILE_HANDLE FileHandle) {
  return FileHandle == nullptr ? EFI_INVALID_PARAMETER : FileHandle->Delete(FileHandle);
}

EFI_STATUS EFIAPI CloseFileHandle(IN EFI_FILE_HANDLE FileHandle) {
  return FileHandle == nullptr ? EFI_INVALID_PARAMETER : FileHandle->Close(FileHandle);
}

EFI_STATUS EFIAPI WriteFileHandle(IN EFI_FILE_HANDLE FileHandle, IN OUT UINTN *BufferSize, IN VOID *Buffer) {
  return FileHandle == nullptr ? EFI_INVALID_PARAMETER : FileHandle->Write(FileHandle, BufferSize, Buffer);
}

// BufferSize holds the room in Buffer on entry and the bytes read on return. Zero bytes with
// success means the end of the file or directory.
EFI_STATUS EFIAPI ReadFileHandle(IN EFI_FILE_HANDLE FileHandle, IN OUT UINTN *BufferSize, OUT VOID *Buffer) {
  return FileHandle == nullptr ? EFI_INVALID_PARAMETER : FileHandle->Read(FileHandle, BufferSize, Buffer);
}

EFI_STATUS EFIAPI SetFileHandleInfo(IN EFI_FILE_HANDLE FileHandle, IN CONST EFI_FILE_INFO *FileInfo) {
  if (FileHandle == nullptr || FileInfo == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The structure's own Size field gives the length, as the file name at its end varies. SetInfo
  // takes a pointer without const, hence the cast.
  return FileHandle->SetInfo(FileHandle, &gEfiFileInfoGuid, FileInfo->Size, const_cast<EFI_FILE_INFO *>(FileInfo));
}

namespace {

// The handle's information in pool, or why there is none: out of pool is told apart from a file that gives none.
EFI_STATUS ReadHandleInfo(EFI_FILE_HANDLE FileHandle, EFI_FILE_INFO **Info) {
  *Info = nullptr;
  if (FileHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Size = 0;
  // The first call offers no room, so EFI_BUFFER_TOO_SMALL is the expected answer and leaves the
  // needed size in Size. Any other result means there is no information to fetch.
  if (FileHandle->GetInfo(FileHandle, &gEfiFileInfoGuid, &Size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return EFI_INVALID_PARAMETER;
  }
  auto *Read = static_cast<EFI_FILE_INFO *>(PoolAllocZero(Size));
  if (Read == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // A failed second call frees the buffer, so the caller owns one only on success.
  if (EFI_ERROR(FileHandle->GetInfo(FileHandle, &gEfiFileInfoGuid, &Size, Read))) {
    PoolFree(Read);
    return EFI_INVALID_PARAMETER;
  }
  *Info = Read;
  return EFI_SUCCESS;
}

}  // namespace

// The status is dropped, so NULL stands for every kind of failure. A result that is not NULL must
// be freed by the caller with PoolFree.
EFI_FILE_INFO *EFIAPI GetFileHandleInfo(IN EFI_FILE_HANDLE FileHandle) {
  EFI_FILE_INFO *Info = nullptr;
  ReadHandleInfo(FileHandle, &Info);
  return Info;
}

EFI_STATUS EFIAPI GetFileHandleSize(IN EFI_FILE_HANDLE FileHandle, OUT UINT64 *Size) {
  if (FileHandle == nullptr || Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_FILE_INFO *Info = GetFileHandleInfo(FileHandle);
  // The reason is already lost here, so running out of pool also comes back as EFI_DEVICE_ERROR.
  if (Info == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  *Size = Info->FileSize;
  PoolFree(Info);
  return EFI_SUCCESS;
}

// EFI_SUCCESS means a directory and EFI_NOT_FOUND a handle that is something else. Other errors
// mean the question could not be answered.
EFI_STATUS EFIAPI IsDirectoryHandle(IN EFI_FILE_HANDLE DirHandle) {
  EFI_FILE_INFO *Info = nullptr;
  if (const EFI_STATUS Status = ReadHandleInfo(DirHandle, &Info); EFI_ERROR(Status)) {
    return Status;
  }
  // The attribute is taken out before the buffer is freed.
  const BOOLEAN Directory = (Info->Attribute & EFI_FILE_DIRECTORY) != 0 ? TRUE : FALSE;
  PoolFree(Info);
  return Directory ? EFI_SUCCESS : EFI_NOT_FOUND;
}
