// Directory walks through one reused EFI_FILE_INFO buffer.
#include <Library/FileHandleLib.h>
#include <Library/MemoryAllocationLib.h>

// Walks a directory with one pool buffer that passes between two calls. FindFirstDirEntry checks
// the handle, rewinds it and hands the caller a buffer with the first entry; FindNextDirEntry
// overwrites that buffer with each next one and frees it at the end. A caller that stops early
// must free it.
EFI_STATUS EFIAPI FindFirstDirEntry(IN EFI_FILE_HANDLE DirHandle, OUT EFI_FILE_INFO **Buffer) {
  if (DirHandle == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Buffer = nullptr;
  EFI_STATUS Status = IsDirectoryHandle(DirHandle);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  auto *Entry = static_cast<EFI_FILE_INFO *>(PoolAllocZero(FIND_DIR_ENTRY_BUFFER_SIZE));
  if (Entry == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = SetFileHandlePosition(DirHandle, 0);
  UINTN Size = FIND_DIR_ENTRY_BUFFER_SIZE;
  if (!EFI_ERROR(Status)) {
    Status = ReadFileHandle(DirHandle, &Size, Entry);
  }
  // A successful read of zero bytes marks the end of the directory.
  if (!EFI_ERROR(Status) && Size == 0) {
    Status = EFI_NOT_FOUND;
  }
  if (EFI_ERROR(Status)) {
    PoolFree(Entry);
    return Status;
  }
  *Buffer = Entry;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FindNextDirEntry(IN EFI_FILE_HANDLE DirHandle, IN OUT EFI_FILE_INFO *Buffer, OUT BOOLEAN *NoFile) {
  if (DirHandle == nullptr || Buffer == nullptr || NoFile == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Size = FIND_DIR_ENTRY_BUFFER_SIZE;
  const EFI_STATUS Status = ReadFileHandle(DirHandle, &Size, Buffer);
  // On an error the buffer stays with the caller and NoFile is not set.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *NoFile = Size == 0 ? TRUE : FALSE;
  // From here on the caller's pointer is dead.
  if (*NoFile) {
    PoolFree(Buffer);
  }
  return EFI_SUCCESS;
}
