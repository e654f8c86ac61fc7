// Both command and alias lists stay in ascending order of one name under the shell's collation.
#pragma once

#include <Library/ShellCommandLib.h>

// Inserts Node at the head of List and swaps it forward past every entry whose key collates lower.
template <typename Record>
VOID ShellInsertSorted(EFI_LIST_ENTRY *List, Record *Node, CHAR16 *Record::*Key) {
  InsertEntryAtHead(List, &Node->Link);
  for (EFI_LIST_ENTRY *Next = GetNextNode(List, &Node->Link); Next != List; Next = GetNextNode(List, &Node->Link)) {
    Record *Other = reinterpret_cast<Record *>(Next);
    if (gShellCollation->StriColl(gShellCollation, Node->*Key, Other->*Key) <= 0) {
      return;
    }
    ListSwapEntries(&Node->Link, Next);
  }
}
