#include <Internal/ShellPool.h>
#include <Library/DebugLib.h>

#include "SortedInsert.h"

EFI_STATUS EFIAPI ShellCommandAddInitialAlias(IN CONST CHAR16 *Command, IN CONST CHAR16 *Alias) {
  ASSERT(Command != nullptr && Alias != nullptr);
  SHELL_ALIAS_ENTRY *Entry = static_cast<SHELL_ALIAS_ENTRY *>(PoolAllocZero(sizeof(SHELL_ALIAS_ENTRY)));
  CHAR16 *CommandCopy = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Command), Command));
  CHAR16 *AliasCopy = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Alias), Alias));
  if (Entry == nullptr || CommandCopy == nullptr || AliasCopy == nullptr) {
    ShellFreeIfSet(Entry);
    ShellFreeIfSet(CommandCopy);
    ShellFreeIfSet(AliasCopy);
    return EFI_OUT_OF_RESOURCES;
  }
  Entry->CommandString = CommandCopy;
  Entry->Alias = AliasCopy;
  ShellInsertSorted(&mInitialAliasList, Entry, &SHELL_ALIAS_ENTRY::Alias);
  return EFI_SUCCESS;
}

BOOLEAN EFIAPI ShellCommandIsInitialAlias(IN CONST CHAR16 *Alias) {
  BOOLEAN Found = FALSE;
  CHAR16 *Name = const_cast<CHAR16 *>(Alias);
  ShellForEach<SHELL_ALIAS_ENTRY>(&mInitialAliasList, [&](SHELL_ALIAS_ENTRY *Entry) {
    ASSERT(Entry->CommandString != nullptr && Entry->Alias != nullptr);
    Found = Found || gShellCollation->StriColl(gShellCollation, Name, Entry->CommandString) == 0 ||
            gShellCollation->StriColl(gShellCollation, Name, Entry->Alias) == 0;
  });
  return Found;
}
