// Shell environment variables: UEFI variables under the shell's vendor GUID, mirrored in a list.
#pragma once

#include <Uefi.h>
#include <Library/BaseLib.h>

struct SHELL_ENV_ENTRY {
  EFI_LIST_ENTRY Link;
  CHAR16 *Key;
  CHAR16 *Value;
  UINT32 Attributes;
};

extern EFI_LIST_ENTRY mShellEnvList;

EFI_STATUS ShellEnvSetVariable(IN CONST CHAR16 *Name, IN CONST CHAR16 *Value OPTIONAL, IN BOOLEAN Volatile);
EFI_STATUS ShellEnvListAdd(IN CONST CHAR16 *Key, IN CONST CHAR16 *Value, IN UINTN ValueSize, IN UINT32 Attributes);
EFI_STATUS ShellEnvListRemove(IN CONST CHAR16 *Key);
VOID ShellEnvListDiscard(IN EFI_LIST_ENTRY *List);
EFI_STATUS ShellEnvListLoad(IN EFI_LIST_ENTRY *List);
// The list entry of that name (case-sensitive), NULL when there is none.
SHELL_ENV_ENTRY *ShellEnvListFind(IN CONST CHAR16 *Key);
