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

// Frees a pool buffer on every way out of a scope.
struct ShellPoolGuard {
  VOID *Buffer;
  ~ShellPoolGuard() { ShellFreeIfSet(Buffer); }
};
