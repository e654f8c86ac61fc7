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

// Room for Length characters and a NUL: on the stack when short, else in pool; Text is NULL when the pool
// has no room. Words and lines looked at on every line are short, so they cost no pool. Only for scopes that
// run no command, so nested scripts do not pile these up on the stack.
class ShellShortBuffer {
 public:
  explicit ShellShortBuffer(UINTN Length)
      : Text(Length <= kLocalLength ? Local : static_cast<CHAR16 *>(PoolAlloc((Length + 1) * sizeof(CHAR16)))) {}
  ~ShellShortBuffer() {
    if (Text != Local) {
      ShellFreeIfSet(Text);
    }
  }
  ShellShortBuffer(const ShellShortBuffer &) = delete;
  ShellShortBuffer &operator=(const ShellShortBuffer &) = delete;

  CHAR16 *const Text;

 private:
  static constexpr UINTN kLocalLength = 63;
  CHAR16 Local[kLocalLength + 1];
};

// A terminated copy of at most Length characters of Source (fewer when Source ends first).
class ShellTextCopy : public ShellShortBuffer {
 public:
  ShellTextCopy(CONST CHAR16 *Source, UINTN Length) : ShellShortBuffer(Length) {
    if (Text != nullptr) {
      UINTN Copied = 0;
      for (; Copied < Length && Source[Copied] != u'\0'; ++Copied) {
        Text[Copied] = Source[Copied];
      }
      Text[Copied] = u'\0';
    }
  }
};

// Frees a pool buffer on every way out of a scope.
struct ShellPoolGuard {
  VOID *Buffer;
  ~ShellPoolGuard() { ShellFreeIfSet(Buffer); }
};
