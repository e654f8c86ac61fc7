// EFI_SHELL_PROTOCOL (version 2.2) and the file-list record it hands out.
#pragma once

#include <Uefi.h>
#include <Guid/FileInfo.h>
#include <Library/BaseLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/ShellParameters.h>

using SHELL_STATUS = UINTN;
// A command's result: the UEFI status without its top bit.
inline constexpr SHELL_STATUS SHELL_SUCCESS = 0;
// On a 64-bit machine EFI_INVALID_PARAMETER is 0x8000000000000002, which leaves 2 here. A
// SHELL_STATUS therefore has no error bit, and EFI_ERROR cannot test it: compare with
// SHELL_SUCCESS instead.
inline constexpr SHELL_STATUS SHELL_INVALID_PARAMETER = 2;
inline constexpr SHELL_STATUS SHELL_UNSUPPORTED = 3;
inline constexpr SHELL_STATUS SHELL_NOT_READY = 6;
inline constexpr SHELL_STATUS SHELL_DEVICE_ERROR = 7;
inline constexpr SHELL_STATUS SHELL_WRITE_PROTECTED = 8;
inline constexpr SHELL_STATUS SHELL_OUT_OF_RESOURCES = 9;
inline constexpr SHELL_STATUS SHELL_VOLUME_CORRUPTED = 10;
inline constexpr SHELL_STATUS SHELL_VOLUME_FULL = 11;
inline constexpr SHELL_STATUS SHELL_NOT_FOUND = 14;
inline constexpr SHELL_STATUS SHELL_ACCESS_DENIED = 15;
inline constexpr SHELL_STATUS SHELL_ABORTED = 21;
inline constexpr SHELL_STATUS SHELL_SECURITY_VIOLATION = 26;
inline constexpr SHELL_STATUS SHELL_NOT_EQUAL = 27;

// One node of a linked list of files. Link comes first, so a pointer to the list entry is also a
// pointer to the node.
struct EFI_SHELL_FILE_INFO {
  EFI_LIST_ENTRY Link;
  // The result of opening this one file. A list can hold files that failed to open, so check it
  // before using Handle.
  EFI_STATUS Status;
  CONST CHAR16 *FullName;
  CONST CHAR16 *FileName;
  SHELL_FILE_HANDLE Handle;
  EFI_FILE_INFO *Info;
};

using EFI_SHELL_DEVICE_NAME_FLAGS = UINT32;
// The two flags are separate bits and may be combined: 0x3 allows a name from either source.
inline constexpr EFI_SHELL_DEVICE_NAME_FLAGS EFI_DEVICE_NAME_USE_COMPONENT_NAME = 0x1;
inline constexpr EFI_SHELL_DEVICE_NAME_FLAGS EFI_DEVICE_NAME_USE_DEVICE_PATH = 0x2;

// Programs reach these members by offset in a table the shell fills in, so their order and types
// are a binary contract: inserting, removing or swapping one would make callers jump through the
// wrong pointer.
struct EFI_SHELL_PROTOCOL {
  EFI_STATUS(EFIAPI *Execute)
  (IN EFI_HANDLE *ParentImageHandle, IN CHAR16 *CommandLine OPTIONAL, IN CHAR16 **Environment OPTIONAL,
   OUT EFI_STATUS *StatusCode OPTIONAL);
  // A null Name asks for the list of variable names, each ended by a null character and the whole
  // list by one more. The returned text belongs to the shell and must not be freed.
  CONST CHAR16 *(EFIAPI *GetEnv)(IN CONST CHAR16 *Name OPTIONAL);
  // Volatile values last only until the next reset; the others are kept in non-volatile storage.
  EFI_STATUS(EFIAPI *SetEnv)(IN CONST CHAR16 *Name, IN CONST CHAR16 *Value, IN BOOLEAN Volatile);
  CONST CHAR16 *(EFIAPI *GetAlias)(IN CONST CHAR16 *Alias, OUT BOOLEAN *Volatile OPTIONAL);
  EFI_STATUS(EFIAPI *SetAlias)
  (IN CONST CHAR16 *Command, IN CONST CHAR16 *Alias, IN BOOLEAN Replace, IN BOOLEAN Volatile);
  // The text is allocated for the caller, who frees it.
  EFI_STATUS(EFIAPI *GetHelpText)(IN CONST CHAR16 *Command, IN CONST CHAR16 *Sections OPTIONAL, OUT CHAR16 **HelpText);
  CONST EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *GetDevicePathFromMap)(IN CONST CHAR16 *Mapping);
  // DevicePath is moved on past the part that the mapping covers, so pass a copy of the pointer if
  // the start is still needed, for example to free it.
  CONST CHAR16 *(EFIAPI *GetMapFromDevicePath)(IN OUT EFI_DEVICE_PATH_PROTOCOL **DevicePath);
  EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *GetDevicePathFromFilePath)(IN CONST CHAR16 *Path);
  CHAR16 *(EFIAPI *GetFilePathFromDevicePath)(IN CONST EFI_DEVICE_PATH_PROTOCOL *Path);
  EFI_STATUS(EFIAPI *SetMap)(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, IN CONST CHAR16 *Mapping);
  // A null mapping asks for the current directory of the current file system.
  CONST CHAR16 *(EFIAPI *GetCurDir)(IN CONST CHAR16 *FileSystemMapping OPTIONAL);
  EFI_STATUS(EFIAPI *SetCurDir)(IN CONST CHAR16 *FileSystem OPTIONAL, IN CONST CHAR16 *Dir);
  // If FileList already points to a list, the new matches are added to it, so start with a null
  // pointer for a fresh one.
  EFI_STATUS(EFIAPI *OpenFileList)(IN CHAR16 *Path, IN UINT64 OpenMode, IN OUT EFI_SHELL_FILE_INFO **FileList);
  // Closes the files that are still open in the list as well as freeing its nodes, so handles
  // taken from it are dead afterwards.
  EFI_STATUS(EFIAPI *FreeFileList)(IN EFI_SHELL_FILE_INFO **FileList);
  EFI_STATUS(EFIAPI *RemoveDupInFileList)(IN EFI_SHELL_FILE_INFO **FileList);
  BOOLEAN(EFIAPI *BatchIsActive)();
  BOOLEAN(EFIAPI *IsRootShell)();
  VOID(EFIAPI *EnablePageBreak)();
  VOID(EFIAPI *DisablePageBreak)();
  BOOLEAN(EFIAPI *GetPageBreak)();
  EFI_STATUS(EFIAPI *GetDeviceName)
  (IN EFI_HANDLE DeviceHandle, IN EFI_SHELL_DEVICE_NAME_FLAGS Flags, IN CHAR8 *Language, OUT CHAR16 **BestDeviceName);
  // Returns an allocated record that the caller frees.
  EFI_FILE_INFO *(EFIAPI *GetFileInfo)(IN SHELL_FILE_HANDLE FileHandle);
  EFI_STATUS(EFIAPI *SetFileInfo)(IN SHELL_FILE_HANDLE FileHandle, IN CONST EFI_FILE_INFO *FileInfo);
  EFI_STATUS(EFIAPI *OpenFileByName)(IN CONST CHAR16 *FileName, OUT SHELL_FILE_HANDLE *FileHandle, IN UINT64 OpenMode);
  EFI_STATUS(EFIAPI *CloseFile)(IN SHELL_FILE_HANDLE FileHandle);
  EFI_STATUS(EFIAPI *CreateFile)(IN CONST CHAR16 *FileName, IN UINT64 FileAttribs, OUT SHELL_FILE_HANDLE *FileHandle);
  // ReadSize is the buffer's size going in and the bytes read coming out; zero bytes with success
  // marks the end of the file.
  EFI_STATUS(EFIAPI *ReadFile)(IN SHELL_FILE_HANDLE FileHandle, IN OUT UINTN *ReadSize, IN OUT VOID *Buffer);
  EFI_STATUS(EFIAPI *WriteFile)(IN SHELL_FILE_HANDLE FileHandle, IN OUT UINTN *BufferSize, IN VOID *Buffer);
  // The handle is closed even when the file cannot be deleted, so do not close it again.
  EFI_STATUS(EFIAPI *DeleteFile)(IN SHELL_FILE_HANDLE FileHandle);
  EFI_STATUS(EFIAPI *DeleteFileByName)(IN CONST CHAR16 *FileName);
  EFI_STATUS(EFIAPI *GetFilePosition)(IN SHELL_FILE_HANDLE FileHandle, OUT UINT64 *Position);
  // A position of all one bits, 0xFFFFFFFFFFFFFFFF, means the end of the file, which is how
  // appending starts.
  EFI_STATUS(EFIAPI *SetFilePosition)(IN SHELL_FILE_HANDLE FileHandle, IN UINT64 Position);
  EFI_STATUS(EFIAPI *FlushFile)(IN SHELL_FILE_HANDLE FileHandle);
  EFI_STATUS(EFIAPI *FindFiles)(IN CONST CHAR16 *FilePattern, OUT EFI_SHELL_FILE_INFO **FileList);
  EFI_STATUS(EFIAPI *FindFilesInDir)(IN SHELL_FILE_HANDLE FileDirHandle, OUT EFI_SHELL_FILE_INFO **FileList);
  EFI_STATUS(EFIAPI *GetFileSize)(IN SHELL_FILE_HANDLE FileHandle, OUT UINT64 *Size);
  EFI_STATUS(EFIAPI *OpenRoot)(IN EFI_DEVICE_PATH_PROTOCOL *DevicePath, OUT SHELL_FILE_HANDLE *FileHandle);
  EFI_STATUS(EFIAPI *OpenRootByHandle)(IN EFI_HANDLE DeviceHandle, OUT SHELL_FILE_HANDLE *FileHandle);
  // The event signalled when the user asks to break off; a long-running command polls it.
  EFI_EVENT ExecutionBreak;
  UINT32 MajorVersion;
  UINT32 MinorVersion;
  // The members from here on follow the version numbers, and a shell with a lower version may not
  // have them, so check MajorVersion and MinorVersion before calling.
  EFI_STATUS(EFIAPI *RegisterGuidName)(IN CONST EFI_GUID *Guid, IN CONST CHAR16 *GuidName);
  EFI_STATUS(EFIAPI *GetGuidName)(IN CONST EFI_GUID *Guid, OUT CONST CHAR16 **GuidName);
  EFI_STATUS(EFIAPI *GetGuidFromName)(IN CONST CHAR16 *GuidName, OUT EFI_GUID *Guid);
  CONST CHAR16 *(EFIAPI *GetEnvEx)(IN CONST CHAR16 *Name, OUT UINT32 *Attributes OPTIONAL);
};
// There are 39 function pointers before this event, which puts it at offset 312 with 8-byte
// pointers. A member added or lost above breaks the build here.
static_assert(OFFSET_OF(EFI_SHELL_PROTOCOL, ExecutionBreak) == 39 * sizeof(VOID *));
// The 44 pointers are those 39, the event and the four calls after the version numbers. With
// 8-byte pointers that makes 352 + 8 = 360 bytes, with no padding.
static_assert(sizeof(EFI_SHELL_PROTOCOL) == 44 * sizeof(VOID *) + 2 * sizeof(UINT32));

inline constexpr UINT32 SHELL_MAJOR_VERSION = 2;
inline constexpr UINT32 SHELL_MINOR_VERSION = 2;

inline constinit EFI_GUID gEfiShellProtocolGuid = {
    0x6302d008, 0x7f9b, 0x4f30, {0x87, 0xac, 0x60, 0xc9, 0xfe, 0xf5, 0xda, 0x4e}};
