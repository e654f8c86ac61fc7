/*
 * Creates and frees alias entries, each of which owns its own copies of the alias and command
 * text.
 */
#include <Internal/ShellPool.h>
#include <Library/ShellCommandLib.h>

// All three allocations are tried before one shared check, so a failure of any releases the others
// and no half-filled entry is returned. The new entry is not on a list yet.
SHELL_ALIAS_ENTRY *EFIAPI ShellCommandNewAliasEntry(IN CONST CHAR16 *Alias, IN CONST CHAR16 *CommandString) {
  auto *Entry = static_cast<SHELL_ALIAS_ENTRY *>(PoolAllocZero(sizeof(SHELL_ALIAS_ENTRY)));
  CHAR16 *AliasCopy = ShellCopyText(Alias);
  CHAR16 *CommandCopy = ShellCopyText(CommandString);
  if (Entry == nullptr || AliasCopy == nullptr || CommandCopy == nullptr) {
    ShellFreeIfSet(Entry);
    ShellFreeIfSet(AliasCopy);
    ShellFreeIfSet(CommandCopy);
    return nullptr;
  }
  Entry->Alias = AliasCopy;
  Entry->CommandString = CommandCopy;
  return Entry;
}

VOID EFIAPI ShellCommandFreeAliasEntry(IN SHELL_ALIAS_ENTRY *Entry) {
  ShellFreeIfSet(Entry->Alias);
  ShellFreeIfSet(Entry->CommandString);
  PoolFree(Entry);
}

VOID EFIAPI ShellCommandFreeAliasList(IN OUT EFI_LIST_ENTRY *List) {
  while (!IsListEmpty(List)) {
    // The cast needs Link to be the first member. The entry is unlinked before it is freed, since
    // the list still runs through it.
    SHELL_ALIAS_ENTRY *Entry = reinterpret_cast<SHELL_ALIAS_ENTRY *>(GetFirstNode(List));
    RemoveListEntry(&Entry->Link);
    ShellCommandFreeAliasEntry(Entry);
  }
}
