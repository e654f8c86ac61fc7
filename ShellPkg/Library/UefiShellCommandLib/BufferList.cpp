/*
 * Empties a buffer list, freeing each entry with its buffer; the head itself is left as an empty
 * list.
 */
#include <Internal/ShellPool.h>
#include <Library/ShellCommandLib.h>

VOID EFIAPI ShellReleaseBufferList(IN EFI_LIST_ENTRY *ListHead OPTIONAL) {
  if (ListHead == nullptr) {
    return;
  }
  while (!IsListEmpty(ListHead)) {
    SHELL_BUFFER_ENTRY *Entry = reinterpret_cast<SHELL_BUFFER_ENTRY *>(GetFirstNode(ListHead));
    RemoveListEntry(&Entry->Link);
    ShellFreeIfSet(Entry->Buffer);
    PoolFree(Entry);
  }
}
