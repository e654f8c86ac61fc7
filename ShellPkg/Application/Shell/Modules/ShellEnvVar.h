// Shell environment variables: UEFI variables under the shell's vendor GUID (attributes 0x2 volatile,
// 0x3 non-volatile, the value without its NUL), mirrored in mShellEnvList for lookups.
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

// A variable that does not exist counts as volatile.
EFI_STATUS ShellEnvVolatileQuery(IN CONST CHAR16 *Name, OUT BOOLEAN *Volatile);
// NULL or an empty Value deletes. A failed write leaves the old value in storage and list.
EFI_STATUS ShellEnvSetVariable(IN CONST CHAR16 *Name, IN CONST CHAR16 *Value OPTIONAL, IN BOOLEAN Volatile);
EFI_STATUS ShellEnvListAdd(IN CONST CHAR16 *Key, IN CONST CHAR16 *Value, IN UINTN ValueSize, IN UINT32 Attributes);
EFI_STATUS ShellEnvListRemove(IN CONST CHAR16 *Key);
// The entry of that name in mShellEnvList (names compare case-sensitively), NULL when there is none.
SHELL_ENV_ENTRY *ShellEnvListFind(IN CONST CHAR16 *Key);
VOID ShellEnvListDiscard(IN EFI_LIST_ENTRY *List);
// Variables open to the operating system (runtime access) are not the shell's and are left out.
EFI_STATUS ShellEnvListLoad(IN EFI_LIST_ENTRY *List);
// Makes NewList the environment: mShellEnvList takes its entries (NewList is left empty), volatile shell
// variables in storage are replaced by its volatile entries and its non-volatile entries are written.
// Non-volatile variables are never deleted here, so a child that never returns cannot lose them; a volatile
// entry whose name a non-volatile variable holds lives in the list only.
EFI_STATUS ShellEnvReplaceAll(IN OUT EFI_LIST_ENTRY *NewList);
// Texts "name=value" (a NULL-terminated array) as a volatile environment for ShellEnvReplaceAll. A text
// without '=' or with an empty name: EFI_INVALID_PARAMETER and nothing changes.
EFI_STATUS ShellEnvSetFromStrings(IN CONST CHAR16 *CONST *Strings);
// Loads the current environment into *Saved and makes Environment the environment. On failure the saved
// environment is already back and *Saved is empty; otherwise the caller puts it back with ShellEnvReplaceAll.
EFI_STATUS ShellEnvReplaceSaving(IN CONST CHAR16 *CONST *Environment, OUT EFI_LIST_ENTRY *Saved);

// Runs Run() with Environment as the environment when one is given, and puts the current one back after it
// (that status is not reported). A failure to replace it is the answer and Run does not run.
template <typename Body>
EFI_STATUS ShellEnvWithEnvironment(IN CONST CHAR16 *CONST *Environment OPTIONAL, Body &&Run) {
  if (Environment == nullptr) {
    return Run();
  }
  EFI_LIST_ENTRY Saved;
  EFI_STATUS Status = ShellEnvReplaceSaving(Environment, &Saved);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = Run();
  ShellEnvReplaceAll(&Saved);
  return Status;
}
