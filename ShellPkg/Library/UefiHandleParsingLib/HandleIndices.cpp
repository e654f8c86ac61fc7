// The shell's handle numbers: handles are numbered from 1 in the firmware's order when first needed, later
// handles get the next free number when first shown, and numbers of vanished handles are never given again.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/HandleParsingLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "HandleParsingTeardown.h"

namespace {

struct HANDLE_INDEX_ENTRY {
  EFI_LIST_ENTRY Link;  // first, so that a link is its entry
  EFI_HANDLE Handle;    // NULL once found stale
  UINTN Index;
};

constinit EFI_LIST_ENTRY mHandleIndexList = {&mHandleIndexList, &mHandleIndexList};
// The number the next new handle gets; 0 until the list is built.
constinit UINTN mNextHandleIndex = 0;

HANDLE_INDEX_ENTRY *AsEntry(EFI_LIST_ENTRY *Link) {
  return reinterpret_cast<HANDLE_INDEX_ENTRY *>(Link);
}

BOOLEAN IsAlive(EFI_HANDLE Handle) {
  EFI_GUID **Protocols = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->ProtocolsPerHandle(Handle, &Protocols, &Count))) {
    return FALSE;
  }
  if (Protocols != nullptr) {
    PoolFree(Protocols);
  }
  return TRUE;
}

BOOLEAN Append(EFI_HANDLE Handle, UINTN Index) {
  auto *Entry = static_cast<HANDLE_INDEX_ENTRY *>(PoolAllocZero(sizeof(HANDLE_INDEX_ENTRY)));
  if (Entry == nullptr) {
    return FALSE;
  }
  Entry->Handle = Handle;
  Entry->Index = Index;
  InsertEntryAtTail(&mHandleIndexList, &Entry->Link);
  return TRUE;
}

// The list entry whose member Field equals Value, or NULL.
template <auto Field, typename Value>
HANDLE_INDEX_ENTRY *FindEntry(Value Wanted) {
  for (EFI_LIST_ENTRY *Link = GetFirstNode(&mHandleIndexList); !IsNodeListHead(&mHandleIndexList, Link);
       Link = GetNextNode(&mHandleIndexList, Link)) {
    if (AsEntry(Link)->*Field == Wanted) {
      return AsEntry(Link);
    }
  }
  return nullptr;
}

BOOLEAN EnsureList() {
  return mNextHandleIndex != 0 || !EFI_ERROR(HandleParsingBuildIndexList());
}

VOID EmptyList() {
  while (!IsListEmpty(&mHandleIndexList)) {
    EFI_LIST_ENTRY *Link = GetFirstNode(&mHandleIndexList);
    RemoveListEntry(Link);
    PoolFree(AsEntry(Link));
  }
}

}  // namespace

VOID HandleParsingReleaseIndices() {
  EmptyList();
  mNextHandleIndex = 0;
}

EFI_STATUS EFIAPI HandleParsingBuildIndexList() {
  EmptyList();
  mNextHandleIndex = 1;
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  const EFI_STATUS Status = gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles);
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A handle whose entry cannot be had leaves its number unused.
  for (UINTN Index = 0; Index < Count; ++Index) {
    Append(Handles[Index], Index + 1);
  }
  mNextHandleIndex = Count + 1;
  PoolFree(Handles);
  return EFI_SUCCESS;
}

EFI_HANDLE EFIAPI HandleParsingHandleFromIndex(IN UINTN Index) {
  if (!EnsureList() || Index == 0 || Index >= mNextHandleIndex) {
    return nullptr;
  }
  HANDLE_INDEX_ENTRY *Entry = FindEntry<&HANDLE_INDEX_ENTRY::Index>(Index);
  if (Entry == nullptr || Entry->Handle == nullptr) {
    return nullptr;
  }
  if (!IsAlive(Entry->Handle)) {
    Entry->Handle = nullptr;
    return nullptr;
  }
  return Entry->Handle;
}

UINTN EFIAPI HandleParsingIndexOfHandle(IN EFI_HANDLE Handle) {
  if (Handle == nullptr || !EnsureList()) {
    return 0;
  }
  HANDLE_INDEX_ENTRY *Entry = FindEntry<&HANDLE_INDEX_ENTRY::Handle>(Handle);
  const BOOLEAN Alive = IsAlive(Handle);
  if (Entry != nullptr) {
    if (Alive) {
      return Entry->Index;
    }
    RemoveListEntry(&Entry->Link);
    PoolFree(Entry);
    return 0;
  }
  if (!Alive || !Append(Handle, mNextHandleIndex)) {
    return 0;
  }
  return mNextHandleIndex++;
}
