// The file-handle helpers taken as members over SHELL_FILE_HANDLE: every handle the shell hands out is an
// EFI_FILE_PROTOCOL pointer, so a member that only reaches the handle's own protocol is the helper itself.
#pragma once

#include <Library/FileHandleLib.h>
#include <Protocol/ShellParameters.h>

template <auto Helper>
struct ShellHandleMember;

template <typename Result, typename... Arguments, Result(EFIAPI *Helper)(EFI_FILE_HANDLE, Arguments...)>
struct ShellHandleMember<Helper> {
  static Result EFIAPI Call(IN SHELL_FILE_HANDLE FileHandle, Arguments... Rest) {
    return Helper(static_cast<EFI_FILE_HANDLE>(FileHandle), Rest...);
  }
};
