// Pool helpers the shell's libraries share: many of their records hold optional buffers.
#pragma once

#include <Library/BaseLib.h>
#include <Library/MemoryAllocationLib.h>

inline VOID ShellFreeIfSet(VOID *Buffer) {
  if (Buffer != nullptr) {
    PoolFree(Buffer);
  }
}

// A pool copy of a text, NULL without memory.
inline CHAR16 *ShellCopyText(CONST CHAR16 *Text) {
  return static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Text), Text));
}

// The walk over a list: Body gets each node in order and may not unlink it.
template <typename Record, typename Body>
VOID ShellForEach(EFI_LIST_ENTRY *List, Body &&Visit) {
  for (EFI_LIST_ENTRY *Node = GetFirstNode(List); Node != List; Node = GetNextNode(List, Node)) {
    Visit(reinterpret_cast<Record *>(Node));
  }
}

// The first record Matches accepts, NULL when none does; the walk stops there.
template <typename Record, typename Predicate>
Record *ShellFindFirst(EFI_LIST_ENTRY *List, Predicate &&Matches) {
  for (EFI_LIST_ENTRY *Node = GetFirstNode(List); Node != List; Node = GetNextNode(List, Node)) {
    if (Matches(reinterpret_cast<Record *>(Node))) {
      return reinterpret_cast<Record *>(Node);
    }
  }
  return nullptr;
}

// Frees a pool buffer on every way out of a scope.
struct ShellPoolGuard {
  VOID *Buffer;
  ~ShellPoolGuard() { ShellFreeIfSet(Buffer); }
};
