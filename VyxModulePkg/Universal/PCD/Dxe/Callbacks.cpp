// Set-notifications: one list of callbacks per token, called in registration order before a value is
// stored. A callback may cancel itself or any other callback of the list it is called from.
#include "Service.h"

#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

// One walk of a token's list in progress; walks nest when a callback sets another token.
struct NOTIFY_WALK {
  EFI_LIST_ENTRY *Next;
  NOTIFY_WALK *Outer;
};

constinit NOTIFY_WALK *mNotifyWalks = nullptr;

PCD_CALLBACK_ENTRY *EntryOf(EFI_LIST_ENTRY *Node) {
  return reinterpret_cast<PCD_CALLBACK_ENTRY *>(reinterpret_cast<UINT8 *>(Node) - OFFSET_OF(PCD_CALLBACK_ENTRY, Node));
}

PCD_CALLBACK_ENTRY *FindCallback(EFI_LIST_ENTRY *List, PCD_PROTOCOL_CALLBACK Callback) {
  for (EFI_LIST_ENTRY *Node = GetFirstNode(List); !IsNodeListHead(List, Node); Node = GetNextNode(List, Node)) {
    if (EntryOf(Node)->CallbackFn == Callback) {
      return EntryOf(Node);
    }
  }
  return nullptr;
}

// The list of the token (Guid, TokenNumber), or NULL for a token that does not exist.
EFI_LIST_ENTRY *CallbackListOf(const EFI_GUID *Guid, UINTN TokenNumber) {
  if (Guid != nullptr) {
    TokenNumber = MapExToken(Guid, TokenNumber);
  }
  ASSERT_TEXT(IsValidToken(TokenNumber), "TokenNumber + 1 < mPcdTotalTokenCount + 1");
  return IsValidToken(TokenNumber) ? &mCallbackFnTable[TokenNumber - 1] : nullptr;
}

}  // namespace

EFI_STATUS PcdCreateCallbackTable() {
  if (mPcdTotalTokenCount == 0) {
    return EFI_SUCCESS;
  }
  mCallbackFnTable = static_cast<EFI_LIST_ENTRY *>(PoolAllocZero(mPcdTotalTokenCount * sizeof(EFI_LIST_ENTRY)));
  ASSERT_NOT_NULL(mCallbackFnTable);
  if (mCallbackFnTable == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN Index = 0; Index < mPcdTotalTokenCount; Index++) {
    InitListHead(&mCallbackFnTable[Index]);
  }
  return EFI_SUCCESS;
}

VOID NotifyTokenSet(IN UINTN ExTokenNumber, IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN CONST VOID *Data,
                    IN UINTN Size) {
  EFI_LIST_ENTRY *List = &mCallbackFnTable[TokenNumber - 1];
  NOTIFY_WALK Walk = {GetFirstNode(List), mNotifyWalks};
  mNotifyWalks = &Walk;
  while (!IsNodeListHead(List, Walk.Next)) {
    PCD_CALLBACK_ENTRY *Entry = EntryOf(Walk.Next);
    // Step on before the call: the callback may free its own entry.
    Walk.Next = GetNextNode(List, Walk.Next);
    Entry->CallbackFn(Guid, Guid != nullptr ? ExTokenNumber : TokenNumber, const_cast<VOID *>(Data), Size);
  }
  mNotifyWalks = Walk.Outer;
}

EFI_STATUS EFIAPI DxeRegisterCallBackOnSet(IN CONST EFI_GUID *Guid OPTIONAL, IN UINTN TokenNumber,
                                           IN PCD_PROTOCOL_CALLBACK Callback) {
  if (Callback == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TplLockGuard Guard(mPcdDatabaseLock);
  EFI_LIST_ENTRY *List = CallbackListOf(Guid, TokenNumber);
  if (List == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (FindCallback(List, Callback) != nullptr) {
    return EFI_SUCCESS;
  }
  auto *FnTableEntry = static_cast<PCD_CALLBACK_ENTRY *>(PoolAlloc(sizeof(PCD_CALLBACK_ENTRY)));
  ASSERT_TEXT(FnTableEntry != nullptr, "FnTableEntry != ((void *) 0)");
  if (FnTableEntry == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  FnTableEntry->CallbackFn = Callback;
  InsertEntryAtTail(List, &FnTableEntry->Node);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DxeUnRegisterCallBackOnSet(IN CONST EFI_GUID *Guid OPTIONAL, IN UINTN TokenNumber,
                                             IN PCD_PROTOCOL_CALLBACK Callback) {
  if (Callback == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TplLockGuard Guard(mPcdDatabaseLock);
  EFI_LIST_ENTRY *List = CallbackListOf(Guid, TokenNumber);
  PCD_CALLBACK_ENTRY *Entry = List == nullptr ? nullptr : FindCallback(List, Callback);
  if (Entry == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // A walk about to call this entry moves past it first.
  for (NOTIFY_WALK *Walk = mNotifyWalks; Walk != nullptr; Walk = Walk->Outer) {
    if (Walk->Next == &Entry->Node) {
      Walk->Next = Entry->Node.ForwardLink;
    }
  }
  RemoveListEntry(&Entry->Node);
  PoolFree(Entry);
  return EFI_SUCCESS;
}
