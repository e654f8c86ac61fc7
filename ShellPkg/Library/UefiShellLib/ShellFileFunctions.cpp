/*
 * Routes the library's file helpers through one table of function pointers, so that callers need
 * not know whether a shell is bound. The table starts out with the file-handle helpers and is
 * filled anew whenever ShellLibChooseFileFunctions runs, which binding the protocols does. The
 * wrappers below add no checks of their own and hand back what the chosen function returns.
 */
#include "ShellFileFunctions.h"

#include <Internal/ShellFileHandle.h>
#include <Library/ShellLib.h>

namespace {

// The entries are matched by position, so their order must follow the members of
// SHELL_FILE_FUNCTIONS.
constexpr SHELL_FILE_FUNCTIONS kFileHandleHelpers = {
    ShellHandleMember<GetFileHandleInfo>::Call,     ShellHandleMember<SetFileHandleInfo>::Call,
    ShellHandleMember<ReadFileHandle>::Call,        ShellHandleMember<WriteFileHandle>::Call,
    ShellHandleMember<CloseFileHandle>::Call,       ShellHandleMember<DeleteFileHandle>::Call,
    ShellHandleMember<GetFileHandlePosition>::Call, ShellHandleMember<SetFileHandlePosition>::Call,
    ShellHandleMember<FlushFileHandle>::Call,       ShellHandleMember<GetFileHandleSize>::Call,
};

}  // namespace

constinit SHELL_FILE_FUNCTIONS mShellFileFunctions = kFileHandleHelpers;

// The pointers are copied out of Shell, so a later change of the bound shell reaches the wrappers
// only through another call here.
VOID ShellLibChooseFileFunctions(IN CONST EFI_SHELL_PROTOCOL *Shell OPTIONAL) {
  if (Shell == nullptr) {
    mShellFileFunctions = kFileHandleHelpers;
    return;
  }
  mShellFileFunctions = {Shell->GetFileInfo,     Shell->SetFileInfo,     Shell->ReadFile, Shell->WriteFile,
                         Shell->CloseFile,       Shell->DeleteFile,      Shell->GetFilePosition,
                         Shell->SetFilePosition, Shell->FlushFile,       Shell->GetFileSize};
}

EFI_FILE_INFO *EFIAPI ShellLibGetFileInfo(IN SHELL_FILE_HANDLE FileHandle) {
  return mShellFileFunctions.GetFileInfo(FileHandle);
}

EFI_STATUS EFIAPI ShellLibReadFile(IN SHELL_FILE_HANDLE FileHandle, IN OUT UINTN *ReadSize, OUT VOID *Buffer) {
  return mShellFileFunctions.ReadFile(FileHandle, ReadSize, Buffer);
}

EFI_STATUS EFIAPI ShellLibWriteFile(IN SHELL_FILE_HANDLE FileHandle, IN OUT UINTN *BufferSize, IN VOID *Buffer) {
  return mShellFileFunctions.WriteFile(FileHandle, BufferSize, Buffer);
}

EFI_STATUS EFIAPI ShellLibGetFileSize(IN SHELL_FILE_HANDLE FileHandle, OUT UINT64 *Size) {
  return mShellFileFunctions.GetFileSize(FileHandle, Size);
}

EFI_STATUS EFIAPI ShellLibSetFilePosition(IN SHELL_FILE_HANDLE FileHandle, IN UINT64 Position) {
  return mShellFileFunctions.SetFilePosition(FileHandle, Position);
}

// Only the handle's value is passed on: the caller's variable keeps the old handle, which must not
// be used after the close.
EFI_STATUS EFIAPI ShellLibCloseFile(IN SHELL_FILE_HANDLE *FileHandle) {
  return mShellFileFunctions.CloseFile(*FileHandle);
}

EFI_STATUS EFIAPI ShellLibDeleteFile(IN SHELL_FILE_HANDLE *FileHandle) {
  return mShellFileFunctions.DeleteFile(*FileHandle);
}
