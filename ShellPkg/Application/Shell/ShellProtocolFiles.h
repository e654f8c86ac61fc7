// The shell protocol's members for files by name and for file lists, and the routines behind them.
#pragma once

#include <Uefi.h>
#include <Protocol/Shell.h>

// Members of the protocol table.
EFI_STATUS EFIAPI ShellOpenFileByName(IN CONST CHAR16 *FileName, OUT SHELL_FILE_HANDLE *FileHandle,
                                      IN UINT64 OpenMode);
EFI_STATUS EFIAPI ShellCreateFile(IN CONST CHAR16 *FileName, IN UINT64 FileAttribs, OUT SHELL_FILE_HANDLE *FileHandle);
// Opens the name without creating anything, so a missing name answers EFI_NOT_FOUND.
EFI_STATUS EFIAPI ShellDeleteFileByName(IN CONST CHAR16 *FileName);
EFI_STATUS EFIAPI ShellCloseFile(IN SHELL_FILE_HANDLE FileHandle);
EFI_STATUS EFIAPI ShellFindFiles(IN CONST CHAR16 *FilePattern, OUT EFI_SHELL_FILE_INFO **FileList);
EFI_STATUS EFIAPI ShellFindFilesInDir(IN SHELL_FILE_HANDLE FileDirHandle, OUT EFI_SHELL_FILE_INFO **FileList);
// Path is not changed: the search works on a copy.
EFI_STATUS EFIAPI ShellOpenFileList(IN CHAR16 *Path, IN UINT64 OpenMode, IN OUT EFI_SHELL_FILE_INFO **FileList);
EFI_STATUS EFIAPI ShellFreeFileList(IN EFI_SHELL_FILE_INFO **FileList);
EFI_STATUS EFIAPI ShellRemoveDupInFileList(IN EFI_SHELL_FILE_INFO **FileList);

// Opens the volume of DevicePath and then each of its file-path nodes in turn; with EFI_FILE_MODE_CREATE,
// missing directories on the way are created as directories.
EFI_STATUS OpenFileAlongDevicePath(IN EFI_DEVICE_PATH_PROTOCOL *DevicePath, OUT SHELL_FILE_HANDLE *FileHandle,
                                   IN UINT64 OpenMode, IN UINT64 Attributes);

// File list entries own their names, their information copy and their open handle.
// FullName is BasePath followed by FileName, cleaned up; Info is copied when given. NULL without memory.
EFI_SHELL_FILE_INFO *NewShellFileInfo(IN CONST CHAR16 *BasePath OPTIONAL, IN CONST CHAR16 *FileName OPTIONAL,
                                      IN SHELL_FILE_HANDLE Handle, IN CONST EFI_FILE_INFO *Info OPTIONAL);
// With Save FALSE the copy takes the handle over from Node. NULL without memory.
EFI_SHELL_FILE_INFO *CopyShellFileInfo(IN EFI_SHELL_FILE_INFO *Node, IN BOOLEAN Save);
// Frees the entry and what it owns; its handle is closed through CloseFile.
VOID ReleaseShellFileInfo(IN EFI_SHELL_FILE_INFO *Node);
// Appends Entry at the tail of *FileList, making the list head first when there is none; FALSE without
// memory, and Entry is then released.
BOOLEAN ShellFileListAppend(IN OUT EFI_SHELL_FILE_INFO **FileList, IN EFI_SHELL_FILE_INFO *Entry OPTIONAL);
BOOLEAN ShellFileListEmpty(IN CONST EFI_SHELL_FILE_INFO *FileList OPTIONAL);
