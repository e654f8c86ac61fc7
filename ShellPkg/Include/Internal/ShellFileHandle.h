// Shell file handles and file lists as the shell and its library both make them.
#pragma once

#include <Library/BaseLib.h>
#include <Library/FileHandleLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Protocol/Shell.h>
#include <Protocol/ShellParameters.h>
#include <Protocol/UnicodeCollation.h>

// Every handle the shell hands out is an EFI_FILE_PROTOCOL pointer.
inline EFI_FILE_PROTOCOL *ShellAsFile(SHELL_FILE_HANDLE Handle) {
  return static_cast<EFI_FILE_PROTOCOL *>(Handle);
}

// "NUL" and "NULL" in any case name the file that reads nothing and swallows what is written.
inline BOOLEAN ShellIsNulName(EFI_UNICODE_COLLATION_PROTOCOL *Collation, CONST CHAR16 *FileName) {
  constexpr CONST CHAR16 *kNulNames[] = {u"NUL", u"NULL"};
  for (CONST CHAR16 *Nul : kNulNames) {
    if (Collation->StriColl(Collation, const_cast<CHAR16 *>(FileName), const_cast<CHAR16 *>(Nul)) == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

// The file-handle helpers taken as members over SHELL_FILE_HANDLE: a member that only reaches the handle's own
// protocol is the helper itself.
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
