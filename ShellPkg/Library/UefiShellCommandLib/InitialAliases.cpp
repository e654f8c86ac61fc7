/*
 * Adds entries to mInitialAliasList, kept in order of their alias text, and answers whether a name
 * occurs in that list.
 */
#include <Internal/ShellPool.h>
#include <Library/DebugLib.h>

#include "SortedInsert.h"

EFI_STATUS EFIAPI ShellCommandAddInitialAlias(IN CONST CHAR16 *Command, IN CONST CHAR16 *Alias) {
  ASSERT(Command != nullptr && Alias != nullptr);
  SHELL_ALIAS_ENTRY *Entry = ShellCommandNewAliasEntry(Alias, Command);
  if (Entry == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ShellInsertSorted(&mInitialAliasList, Entry, &SHELL_ALIAS_ENTRY::Alias);
  return EFI_SUCCESS;
}

BOOLEAN EFIAPI ShellCommandIsInitialAlias(IN CONST CHAR16 *Alias) {
  BOOLEAN Found = FALSE;
  CHAR16 *Name = const_cast<CHAR16 *>(Alias);
  ShellForEach<SHELL_ALIAS_ENTRY>(&mInitialAliasList, [&](SHELL_ALIAS_ENTRY *Entry) {
    ASSERT(Entry->CommandString != nullptr && Entry->Alias != nullptr);
    // A name matches as an alias or as the command behind one, without regard to case. Found keeps
    // an earlier hit while the walk goes on.
    Found = Found || gShellCollation->StriColl(gShellCollation, Name, Entry->CommandString) == 0 ||
            gShellCollation->StriColl(gShellCollation, Name, Entry->Alias) == 0;
  });
  return Found;
}
