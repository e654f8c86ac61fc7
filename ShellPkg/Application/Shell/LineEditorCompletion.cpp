// TAB: file names that complete the last word of the line, one after the other.
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/ShellLib.h>

#include "LineEditor.h"

namespace {

// The pattern is built in a buffer the size of the caller's line buffer; a current directory and word too
// long for it give no completion rather than a pattern cut short or written past the buffer.
class PatternBuilder {
 public:
  PatternBuilder(CHAR16 *Buffer, UINTN Capacity) : Buffer(Buffer), Capacity(Capacity) {}

  VOID Append(CONST CHAR16 *Text, UINTN Count) {
    if (!Fits || Count >= Capacity - Length) {
      Fits = false;
      return;
    }
    CopyMem(Buffer + Length, Text, Count * sizeof(CHAR16));
    Length += Count;
  }
  bool Complete() const { return Fits; }

 private:
  CHAR16 *Buffer;
  UINTN Capacity;  // characters, the NUL included
  UINTN Length = 0;
  bool Fits = true;
};

bool Contains(CONST CHAR16 *Text, UINTN Count, CHAR16 Char) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (Text[Index] == Char) {
      return true;
    }
  }
  return false;
}

// A word without a volume of its own is looked for from the current directory: "\x" on its volume, anything
// else inside it.
bool BuildPattern(CHAR16 *Pattern, UINTN Capacity, CONST CHAR16 *Word, UINTN WordLength) {
  PatternBuilder Builder(Pattern, Capacity);
  CONST CHAR16 *Cwd = Contains(Word, WordLength, u':') ? nullptr : gShellProtocolInstance->GetCurDir(nullptr);
  if (Cwd != nullptr) {
    if (WordLength > 0 && Word[0] == u'\\') {
      CONST CHAR16 *Colon = StrStr(Cwd, u":");
      if (Colon != nullptr) {
        Builder.Append(Cwd, UINTN(Colon - Cwd) + 1);
      }
    } else {
      Builder.Append(Cwd, StrLen(Cwd));
      Builder.Append(u"\\", 1);
    }
  }
  Builder.Append(Word, WordLength);
  Builder.Append(u"*", 1);
  return Builder.Complete();
}

// After "cd" only directories are worth offering.
bool WantsDirectories(const LINE_EDITOR &Editor) {
  UINTN Start = 0;
  while (Start < Editor.StringLen && Editor.Line[Start] == u' ') {
    ++Start;
  }
  return Editor.StringLen - Start >= 2 && (Editor.Line[Start] | 0x20) == u'c' &&
         (Editor.Line[Start + 1] | 0x20) == u'd';
}

bool IsOffered(CONST EFI_SHELL_FILE_INFO *Entry, bool DirectoriesOnly) {
  if (Entry->FileName == nullptr || StrCompare(Entry->FileName, u".") == 0 || StrCompare(Entry->FileName, u"..") == 0) {
    return false;
  }
  return !DirectoriesOnly || !EFI_ERROR(ShellLibIsDirectory(Entry->FullName));
}

EFI_SHELL_FILE_INFO *EntryOf(EFI_LIST_ENTRY *Node) {
  return reinterpret_cast<EFI_SHELL_FILE_INFO *>(Node);
}

// Moves what cannot be offered to a list of its own and frees that. FALSE when there is no memory for it.
bool DropNotOffered(EFI_SHELL_FILE_INFO *List, bool DirectoriesOnly) {
  EFI_SHELL_FILE_INFO *Dropped = static_cast<EFI_SHELL_FILE_INFO *>(PoolAllocZero(sizeof(EFI_SHELL_FILE_INFO)));
  if (Dropped == nullptr) {
    return false;
  }
  InitListHead(&Dropped->Link);
  for (EFI_LIST_ENTRY *Node = GetFirstNode(&List->Link); Node != &List->Link;) {
    EFI_LIST_ENTRY *Next = GetNextNode(&List->Link, Node);
    if (!IsOffered(EntryOf(Node), DirectoriesOnly)) {
      RemoveListEntry(Node);
      InsertEntryAtTail(&Dropped->Link, Node);
    }
    Node = Next;
  }
  gShellProtocolInstance->FreeFileList(&Dropped);
  return true;
}

VOID FreeList(EFI_SHELL_FILE_INFO **List) {
  if (*List != nullptr) {
    gShellProtocolInstance->FreeFileList(List);
    *List = nullptr;
  }
}

// The candidates for the word at the end of the line; FALSE (and nothing changed) when there are none.
bool StartRun(LINE_EDITOR &Editor) {
  bool Quoted = false;
  UINTN WordStart = 0;
  UINTN UpdatePos = 0;
  for (UINTN Index = 0; Index < Editor.StringLen; ++Index) {
    const CHAR16 Char = Editor.Line[Index];
    if (Char == u'"') {
      Quoted = !Quoted;
    } else if (Char == u' ' && !Quoted) {
      WordStart = Index + 1;
      UpdatePos = Index + 1;
    } else if (Char == u':' || Char == u'\\') {
      UpdatePos = Index + 1;
    }
  }
  CHAR16 *Pattern = static_cast<CHAR16 *>(PoolAllocZero(Editor.BufferSize));
  if (Pattern == nullptr) {
    return false;
  }
  EFI_SHELL_FILE_INFO *List = nullptr;
  const bool Built =
      BuildPattern(Pattern, Editor.BufferSize / sizeof(CHAR16), Editor.Line + WordStart, Editor.StringLen - WordStart);
  if (Built && EFI_ERROR(gShellProtocolInstance->FindFiles(Pattern, &List))) {
    List = nullptr;
  }
  PoolFree(Pattern);
  if (List == nullptr) {
    return false;
  }
  if (!DropNotOffered(List, WantsDirectories(Editor)) || IsListEmpty(&List->Link)) {
    FreeList(&List);
    return false;
  }
  Editor.TabCompleteList = List;
  Editor.TabCurrent = EntryOf(GetFirstNode(&List->Link));
  Editor.TabUpdatePos = UpdatePos;
  return true;
}

}  // namespace

VOID LineCompletionStep(IN OUT LINE_EDITOR *Editor) {
  if (Editor->TabCompleteList == nullptr) {
    if (!StartRun(*Editor)) {
      return;
    }
  } else {
    EFI_LIST_ENTRY *Head = &Editor->TabCompleteList->Link;
    EFI_LIST_ENTRY *Next = GetNextNode(Head, &Editor->TabCurrent->Link);
    Editor->TabCurrent = EntryOf(Next != Head ? Next : GetFirstNode(Head));
  }
  CONST CHAR16 *Name = Editor->TabCurrent->FileName;
  LineEditorReplaceTail(Editor, Editor->TabUpdatePos, Name, StrLen(Name), StrStr(Name, u" ") != nullptr);
}

VOID LineCompletionEnd(IN OUT LINE_EDITOR *Editor) {
  FreeList(&Editor->TabCompleteList);
  Editor->TabCurrent = nullptr;
}
