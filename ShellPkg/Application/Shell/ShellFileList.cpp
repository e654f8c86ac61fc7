// Entries of the file lists the shell hands out, and the members that free lists and drop duplicates.
#include <Internal/ShellFileHandle.h>
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

#include "ShellProtocolFiles.h"

namespace {

// StrSize counts the terminator, so the copy is a complete string. Callers test the result for
// NULL.
CHAR16 *CopyText(CONST CHAR16 *Text) { return static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Text), Text)); }

// Info->Size, not sizeof, sets the length, because the file name runs on past the fixed part of
// the structure.
EFI_FILE_INFO *CopyInfo(CONST EFI_FILE_INFO *Info) {
  return static_cast<EFI_FILE_INFO *>(PoolAllocCopy(UINTN(Info->Size), Info));
}

// Zeroed memory lets FreeEntry run on a half-filled entry, since members not yet set are NULL.
EFI_SHELL_FILE_INFO *NewEntry() { return static_cast<EFI_SHELL_FILE_INFO *>(PoolAllocZero(sizeof(EFI_SHELL_FILE_INFO))); }

// Frees what an entry owns apart from its handle, then the entry.
VOID FreeEntry(EFI_SHELL_FILE_INFO *Entry) {
  ShellFreeIfSet(Entry->Info);
  ShellFreeIfSet(const_cast<CHAR16 *>(Entry->FileName));
  ShellFreeIfSet(const_cast<CHAR16 *>(Entry->FullName));
  PoolFree(Entry);
}

// The cast holds only while Link is the first member of EFI_SHELL_FILE_INFO.
EFI_SHELL_FILE_INFO *EntryOf(EFI_LIST_ENTRY *Link) { return reinterpret_cast<EFI_SHELL_FILE_INFO *>(Link); }

}  // namespace

// The entry takes Handle over only on success; after a NULL result the caller still owns it. An
// Info whose Size is 0 is treated as absent.
EFI_SHELL_FILE_INFO *NewShellFileInfo(IN CONST CHAR16 *BasePath OPTIONAL, IN CONST CHAR16 *FileName OPTIONAL,
                                      IN SHELL_FILE_HANDLE Handle, IN CONST EFI_FILE_INFO *Info OPTIONAL) {
  EFI_SHELL_FILE_INFO *Entry = NewEntry();
  if (Entry == nullptr) {
    return nullptr;
  }
  // For "fs0:\" and "a.txt" this is 12 + 12 = 24 bytes, so 26 are allocated and the limit below is
  // 13 characters, enough for the 10 joined ones and a terminator. With both names NULL there is
  // still room for an empty string.
  const UINTN FullSize = (BasePath != nullptr ? StrSize(BasePath) : 0) + (FileName != nullptr ? StrSize(FileName) : 0);
  CHAR16 *FullName = static_cast<CHAR16 *>(PoolAllocZero(FullSize + sizeof(CHAR16)));
  Entry->FullName = FullName;
  bool Complete = FullName != nullptr;
  if (Complete) {
    StrAppendS(FullName, FullSize / sizeof(CHAR16) + 1, BasePath != nullptr ? BasePath : u"");
    StrAppendS(FullName, FullSize / sizeof(CHAR16) + 1, FileName != nullptr ? FileName : u"");
    ShellPathCleanUp(FullName);
  }
  if (FileName != nullptr) {
    Entry->FileName = CopyText(FileName);
    Complete = Complete && Entry->FileName != nullptr;
  }
  if (Info != nullptr && Info->Size != 0) {
    Entry->Info = CopyInfo(Info);
    Complete = Complete && Entry->Info != nullptr;
  }
  if (!Complete) {
    FreeEntry(Entry);
    return nullptr;
  }
  Entry->Handle = Handle;
  Entry->Status = EFI_SUCCESS;
  return Entry;
}

// With Save FALSE the handle moves to the copy and Node loses it. With Save TRUE both entries hold
// the same handle, so only one of them may go on to close it.
EFI_SHELL_FILE_INFO *CopyShellFileInfo(IN EFI_SHELL_FILE_INFO *Node, IN BOOLEAN Save) {
  EFI_SHELL_FILE_INFO *Copy = NewEntry();
  if (Copy == nullptr) {
    return nullptr;
  }
  Copy->FullName = Node->FullName != nullptr ? CopyText(Node->FullName) : nullptr;
  Copy->FileName = Node->FileName != nullptr ? CopyText(Node->FileName) : nullptr;
  Copy->Info = Node->Info != nullptr ? CopyInfo(Node->Info) : nullptr;
  // A member that is NULL in Node is no failure; only a copy that was tried and came back NULL is.
  if ((Node->FullName != nullptr && Copy->FullName == nullptr) ||
      (Node->FileName != nullptr && Copy->FileName == nullptr) || (Node->Info != nullptr && Copy->Info == nullptr)) {
    FreeEntry(Copy);
    return nullptr;
  }
  // The handle is touched only after every copy has succeeded, so a failure leaves Node as it was.
  Copy->Status = Node->Status;
  Copy->Handle = Node->Handle;
  if (!Save) {
    Node->Handle = nullptr;
  }
  return Copy;
}

VOID ReleaseShellFileInfo(IN EFI_SHELL_FILE_INFO *Node) {
  if (Node->Handle != nullptr) {
    ShellCloseFile(Node->Handle);
  }
  FreeEntry(Node);
}

// Entry belongs to this function from the call on: it is linked, or released when no list head can
// be made. A NULL Entry gives FALSE, so a constructor's result can be passed straight in.
BOOLEAN ShellFileListAppend(IN OUT EFI_SHELL_FILE_INFO **FileList, IN EFI_SHELL_FILE_INFO *Entry OPTIONAL) {
  if (Entry == nullptr) {
    return FALSE;
  }
  if (*FileList == nullptr && (*FileList = ShellNewFileListHead()) == nullptr) {
    ReleaseShellFileInfo(Entry);
    return FALSE;
  }
  InsertEntryAtTail(&(*FileList)->Link, &Entry->Link);
  return TRUE;
}

BOOLEAN ShellFileListEmpty(IN CONST EFI_SHELL_FILE_INFO *FileList OPTIONAL) {
  return FileList == nullptr || IsListEmpty(&FileList->Link);
}

EFI_STATUS EFIAPI ShellFreeFileList(IN EFI_SHELL_FILE_INFO **FileList) {
  if (FileList == nullptr || *FileList == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_LIST_ENTRY *Head = &(*FileList)->Link;
  while (!IsListEmpty(Head)) {
    EFI_LIST_ENTRY *First = GetFirstNode(Head);
    // The link lies inside the entry, so it must leave the list before the entry is freed.
    RemoveListEntry(First);
    ReleaseShellFileInfo(EntryOf(First));
  }
  // The head carries no file of its own, so only its memory is freed.
  PoolFree(*FileList);
  *FileList = nullptr;
  return EFI_SUCCESS;
}

// The first of several equal full names stays and later ones are released, with their handles
// closed. The comparison ignores case, and entries without a full name are kept.
EFI_STATUS EFIAPI ShellRemoveDupInFileList(IN EFI_SHELL_FILE_INFO **FileList) {
  if (FileList == nullptr || *FileList == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_LIST_ENTRY *Head = &(*FileList)->Link;
  for (EFI_LIST_ENTRY *Kept = GetFirstNode(Head); Kept != Head; Kept = GetNextNode(Head, Kept)) {
    CHAR16 *KeptName = const_cast<CHAR16 *>(EntryOf(Kept)->FullName);
    EFI_LIST_ENTRY *Later = GetNextNode(Head, Kept);
    while (Later != Head) {
      // Taken now, because Later may be freed below.
      EFI_LIST_ENTRY *Next = GetNextNode(Head, Later);
      CHAR16 *LaterName = const_cast<CHAR16 *>(EntryOf(Later)->FullName);
      if (KeptName != nullptr && LaterName != nullptr &&
          gShellCollation->StriColl(gShellCollation, KeptName, LaterName) == 0) {
        RemoveListEntry(Later);
        ReleaseShellFileInfo(EntryOf(Later));
      }
      Later = Next;
    }
  }
  return EFI_SUCCESS;
}
