// The ten file functions the library's file helpers go through: the bound shell's members, or else the
// file-handle helpers over plain file protocol handles.
#pragma once

#include <Protocol/Shell.h>

struct SHELL_FILE_FUNCTIONS {
  decltype(EFI_SHELL_PROTOCOL::GetFileInfo) GetFileInfo;
  decltype(EFI_SHELL_PROTOCOL::SetFileInfo) SetFileInfo;
  decltype(EFI_SHELL_PROTOCOL::ReadFile) ReadFile;
  decltype(EFI_SHELL_PROTOCOL::WriteFile) WriteFile;
  decltype(EFI_SHELL_PROTOCOL::CloseFile) CloseFile;
  decltype(EFI_SHELL_PROTOCOL::DeleteFile) DeleteFile;
  decltype(EFI_SHELL_PROTOCOL::GetFilePosition) GetFilePosition;
  decltype(EFI_SHELL_PROTOCOL::SetFilePosition) SetFilePosition;
  decltype(EFI_SHELL_PROTOCOL::FlushFile) FlushFile;
  decltype(EFI_SHELL_PROTOCOL::GetFileSize) GetFileSize;
};

extern SHELL_FILE_FUNCTIONS mShellFileFunctions;

// Takes the functions from Shell, or the file-handle helpers when Shell is NULL.
VOID ShellLibChooseFileFunctions(IN CONST EFI_SHELL_PROTOCOL *Shell OPTIONAL);
