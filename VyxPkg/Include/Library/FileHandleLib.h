// Operations on EFI_FILE_PROTOCOL handles. A NULL handle is refused with EFI_INVALID_PARAMETER, or
// NULL from the functions that return a pointer; otherwise the handle's own answer is returned.
#pragma once

#include <Uefi.h>
#include <Guid/FileInfo.h>
#include <Protocol/SimpleFileSystem.h>

// The one EFI_FILE_INFO buffer of a directory walk: the fixed part and a name of up to 260 characters.
// An entry whose name is longer answers EFI_BUFFER_TOO_SMALL and ends the walk.
inline constexpr UINTN FIND_DIR_ENTRY_BUFFER_SIZE = SIZE_OF_EFI_FILE_INFO + 261 * sizeof(CHAR16);
static_assert(FIND_DIR_ENTRY_BUFFER_SIZE == 602);

EFI_STATUS EFIAPI FlushFileHandle(IN EFI_FILE_HANDLE FileHandle);
EFI_STATUS EFIAPI GetFileHandlePosition(IN EFI_FILE_HANDLE FileHandle, OUT UINT64 *Position);
EFI_STATUS EFIAPI SetFileHandlePosition(IN EFI_FILE_HANDLE FileHandle, IN UINT64 Position);
EFI_STATUS EFIAPI DeleteFileHandle(IN EFI_FILE_HANDLE FileHandle);
EFI_STATUS EFIAPI CloseFileHandle(IN EFI_FILE_HANDLE FileHandle);
EFI_STATUS EFIAPI WriteFileHandle(IN EFI_FILE_HANDLE FileHandle, IN OUT UINTN *BufferSize, IN VOID *Buffer);
EFI_STATUS EFIAPI ReadFileHandle(IN EFI_FILE_HANDLE FileHandle, IN OUT UINTN *BufferSize, OUT VOID *Buffer);
EFI_STATUS EFIAPI SetFileHandleInfo(IN EFI_FILE_HANDLE FileHandle, IN CONST EFI_FILE_INFO *FileInfo);

// The handle's information in a new pool buffer the caller frees, or NULL.
EFI_FILE_INFO *EFIAPI GetFileHandleInfo(IN EFI_FILE_HANDLE FileHandle);
// EFI_DEVICE_ERROR when the information cannot be read.
EFI_STATUS EFIAPI GetFileHandleSize(IN EFI_FILE_HANDLE FileHandle, OUT UINT64 *Size);
// EFI_SUCCESS for a directory, EFI_NOT_FOUND for a file, EFI_INVALID_PARAMETER without information, and
// EFI_OUT_OF_RESOURCES when the pool ran out reading it (a walk that stops for lack of memory says so).
EFI_STATUS EFIAPI IsDirectoryHandle(IN EFI_FILE_HANDLE DirHandle);

// A directory walk: FindFirstDirEntry allocates the buffer and reads the first entry (EFI_NOT_FOUND for
// an empty directory); FindNextDirEntry reads the next one into it, and once none is left frees it and
// sets *NoFile, after which the caller must not touch it.
EFI_STATUS EFIAPI FindFirstDirEntry(IN EFI_FILE_HANDLE DirHandle, OUT EFI_FILE_INFO **Buffer);
EFI_STATUS EFIAPI FindNextDirEntry(IN EFI_FILE_HANDLE DirHandle, IN OUT EFI_FILE_INFO *Buffer, OUT BOOLEAN *NoFile);

// Puts Source in front of the string in *Destination and returns the new *Destination (NULL when out of
// memory). With CurrentSize the buffer of *CurrentSize bytes grows as needed; without it *Destination
// must be NULL and a new buffer is taken.
CHAR16 *EFIAPI PrependStringGrow(IN OUT CHAR16 **Destination, IN OUT UINTN *CurrentSize OPTIONAL,
                                 IN CONST CHAR16 *Source);
