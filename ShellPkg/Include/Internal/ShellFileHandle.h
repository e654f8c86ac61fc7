// Shell file handles and file lists as the shell and its library both make them.
#pragma once

#include <Library/BaseLib.h>
#include <Library/FileHandleLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Protocol/Shell.h>
#include <Protocol/ShellParameters.h>

// The file-handle helpers taken as members over SHELL_FILE_HANDLE: every handle the shell hands out is an
// EFI_FILE_PROTOCOL pointer, so a member that only reaches the handle's own protocol is the helper itself.
template <auto Helper>
struct ShellHandleMember;

template <typename Result, typename... Arguments, Result(EFIAPI *Helper)(EFI_FILE_HANDLE, Arguments...)>
struct ShellHandleMember<Helper> {
  static Result EFIAPI Call(IN SHELL_FILE_HANDLE FileHandle, Arguments... Rest) {
    return Helper(static_cast<EFI_FILE_HANDLE>(FileHandle), Rest...);
  }
};

// An empty file list: a zeroed entry of which only the link is used, as the head. NULL without memory.
inline EFI_SHELL_FILE_INFO *ShellNewFileListHead() {
  auto *Head = static_cast<EFI_SHELL_FILE_INFO *>(PoolAllocZero(sizeof(EFI_SHELL_FILE_INFO)));
  if (Head != nullptr) {
    InitListHead(&Head->Link);
  }
  return Head;
}
