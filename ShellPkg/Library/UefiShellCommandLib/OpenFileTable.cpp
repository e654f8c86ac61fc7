/*
 * Remembers a path for a shell file handle in a module-wide linked list and finds it again by
 * handle. Adding puts a node at the head, lookup and removal both search through FindNode, and the
 * final release empties the list with the same FreeNode that removal uses. The end-of-file test at
 * the bottom does not touch the list; it works on the handle through the shell protocol.
 */
#include <Internal/ShellPool.h>
#include <Library/DebugLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

namespace {

struct OPEN_FILE_RECORD {
  SHELL_FILE_HANDLE FileHandle;
  CHAR16 *Path;
};

// Link has to stay the first member, because OpenFileTableRelease casts a list entry straight to
// its node.
struct OPEN_FILE_NODE {
  EFI_LIST_ENTRY Link;
  OPEN_FILE_RECORD *Record;
};

// A head that points to itself is an empty list, so the table can be used without a setup call.
constinit EFI_LIST_ENTRY mOpenFileTable = {&mOpenFileTable, &mOpenFileTable};

OPEN_FILE_NODE *FindNode(SHELL_FILE_HANDLE FileHandle) {
  OPEN_FILE_NODE *Found = nullptr;
  ShellForEach<OPEN_FILE_NODE>(&mOpenFileTable, [&](OPEN_FILE_NODE *Node) {
    // The null check keeps the first match of the walk, should a handle be in the table twice.
    if (Found == nullptr && Node->Record->FileHandle == FileHandle) {
      Found = Node;
    }
  });
  return Found;
}

// The path and the record are reached through the node, so the node itself is freed last.
VOID FreeNode(OPEN_FILE_NODE *Node) {
  RemoveListEntry(&Node->Link);
  PoolFree(Node->Record->Path);
  PoolFree(Node->Record);
  PoolFree(Node);
}

}  // namespace

// Without a path nothing is recorded and the handle comes back unchanged. A null result for a
// valid handle means that memory ran out; the handle is not closed here, so it stays with the
// caller.
SHELL_FILE_HANDLE EFIAPI OpenFileTableAdd(IN SHELL_FILE_HANDLE FileHandle, IN CONST CHAR16 *Path OPTIONAL) {
  if (Path == nullptr) {
    return FileHandle;
  }
  OPEN_FILE_NODE *Node = static_cast<OPEN_FILE_NODE *>(PoolAllocZero(sizeof(OPEN_FILE_NODE)));
  OPEN_FILE_RECORD *Record = static_cast<OPEN_FILE_RECORD *>(PoolAllocZero(sizeof(OPEN_FILE_RECORD)));
  CHAR16 *Copy = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Path), Path));
  // All three allocations are tried before this one check, so a single branch can release
  // whichever of them succeeded.
  if (Node == nullptr || Record == nullptr || Copy == nullptr) {
    ShellFreeIfSet(Node);
    ShellFreeIfSet(Record);
    ShellFreeIfSet(Copy);
    return nullptr;
  }
  *Record = {FileHandle, Copy};
  Node->Record = Record;
  InsertEntryAtHead(&mOpenFileTable, &Node->Link);
  return FileHandle;
}

// The returned path still belongs to the table and is valid only until the handle's record is
// removed.
CONST CHAR16 *EFIAPI OpenFileTableGetPath(IN SHELL_FILE_HANDLE FileHandle) {
  OPEN_FILE_NODE *Node = FindNode(FileHandle);
  return Node == nullptr ? nullptr : Node->Record->Path;
}

BOOLEAN EFIAPI OpenFileTableRemove(IN SHELL_FILE_HANDLE FileHandle) {
  OPEN_FILE_NODE *Node = FindNode(FileHandle);
  if (Node == nullptr) {
    return FALSE;
  }
  FreeNode(Node);
  return TRUE;
}

VOID OpenFileTableRelease() {
  while (!IsListEmpty(&mOpenFileTable)) {
    FreeNode(reinterpret_cast<OPEN_FILE_NODE *>(GetFirstNode(&mOpenFileTable)));
  }
}

// The position is read and written back, so the test leaves the file where it was.
BOOLEAN EFIAPI ShellFileHandleAtEnd(IN SHELL_FILE_HANDLE FileHandle) {
  ASSERT(FileHandle != nullptr);
  UINT64 Position = 0;
  gShellProtocolInstance->GetFilePosition(FileHandle, &Position);
  EFI_FILE_INFO *Info = gShellProtocolInstance->GetFileInfo(FileHandle);
  // Restored before Info is checked, so the early return leaves the position unchanged too.
  gShellProtocolInstance->SetFilePosition(FileHandle, Position);
  if (Info == nullptr) {
    return FALSE;
  }
  const BOOLEAN AtEnd = Position == Info->FileSize;
  PoolFree(Info);
  return AtEnd;
}
