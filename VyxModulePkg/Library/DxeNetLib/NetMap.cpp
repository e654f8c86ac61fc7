// A key/value map over two lists: the items in use in insertion order, and spare items kept for reuse.
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>

namespace {

// Maps keys to values through items that move between two lists, so that a dropped item's memory
// serves a later append. NetMapInitialize has to run first; an append takes a spare item, adding a
// batch when there is none, and a drop puts the item back among the spares. Count must match the
// length of the used list, because the empty test reads Count alone. Items go back to the pool
// only in NetMapDestroy, and the keys and values they point to are not freed here.
NET_KEY_MAP_ITEM *ItemOf(EFI_LIST_ENTRY *Link) {
  return reinterpret_cast<NET_KEY_MAP_ITEM *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(NET_KEY_MAP_ITEM, Link));
}

bool IsInList(const EFI_LIST_ENTRY *List, const EFI_LIST_ENTRY *Entry) {
  for (const EFI_LIST_ENTRY *Link = List->ForwardLink; Link != List; Link = Link->ForwardLink) {
    if (Link == Entry) {
      return true;
    }
  }
  return false;
}

// A batch of spare items; only a failure of the first one is a failure.
EFI_STATUS AddSpareItems(NET_KEY_MAP *Map) {
  for (UINTN Index = 0; Index < NET_MAP_BATCH_SIZE; Index++) {
    auto *Item = static_cast<NET_KEY_MAP_ITEM *>(PoolAlloc(sizeof(NET_KEY_MAP_ITEM)));
    if (Item == nullptr) {
      return Index == 0 ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
    }
    InsertEntryAtHead(&Map->Recycled, &Item->Link);
  }
  return EFI_SUCCESS;
}

// Each link is taken out before its item is freed, because the link lies inside that item. Count
// may be null, as it is for the spare items, which Count does not cover.
void FreeAll(EFI_LIST_ENTRY *List, UINTN *Count) {
  while (!IsListEmpty(List)) {
    EFI_LIST_ENTRY *Link = List->ForwardLink;
    RemoveListEntry(Link);
    PoolFree(ItemOf(Link));
    if (Count != nullptr) {
      ASSERT(*Count > 0);
      (*Count)--;
    }
  }
}

}  // namespace

VOID EFIAPI NetMapInitialize(IN OUT NET_KEY_MAP *Map) {
  ASSERT_NOT_NULL(Map);
  InitListHead(&Map->Used);
  InitListHead(&Map->Recycled);
  Map->Count = 0;
}

EFI_STATUS EFIAPI NetMapAppend(IN OUT NET_KEY_MAP *Map, IN VOID *Key, IN VOID *Value OPTIONAL) {
  ASSERT_NOT_NULL(Map);
  ASSERT_NOT_NULL(Key);
  if (IsListEmpty(&Map->Recycled)) {
    const EFI_STATUS Status = AddSpareItems(Map);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  // The spare list cannot be empty here: it either had an item or has just gained at least one.
  NET_KEY_MAP_ITEM *Item = ItemOf(Map->Recycled.ForwardLink);
  RemoveListEntry(&Item->Link);
  Item->Key = Key;
  Item->Value = Value;
  InsertEntryAtTail(&Map->Used, &Item->Link);
  Map->Count++;
  return EFI_SUCCESS;
}

NET_KEY_MAP_ITEM *EFIAPI NetMapFindByKey(IN NET_KEY_MAP *Map, IN VOID *Key) {
  ASSERT_NOT_NULL(Map);
  // Keys are compared as pointers, not by what they point to. With duplicate keys the oldest item
  // is found, because appends go to the tail.
  for (EFI_LIST_ENTRY *Link = Map->Used.ForwardLink; Link != &Map->Used; Link = Link->ForwardLink) {
    if (ItemOf(Link)->Key == Key) {
      return ItemOf(Link);
    }
  }
  return nullptr;
}

VOID *EFIAPI NetMapDropItem(IN OUT NET_KEY_MAP *Map, IN OUT NET_KEY_MAP_ITEM *Item, OUT VOID **Value OPTIONAL) {
  ASSERT_NOT_NULL(Map);
  ASSERT_NOT_NULL(Item);
  ASSERT(IsInList(&Map->Used, &Item->Link));
  RemoveListEntry(&Item->Link);
  Map->Count--;
  // The item stays allocated with its key and value intact, so both can still be read below; the
  // next append takes it first and overwrites them.
  InsertEntryAtHead(&Map->Recycled, &Item->Link);
  if (Value != nullptr) {
    *Value = Item->Value;
  }
  return Item->Key;
}

VOID *EFIAPI NetMapTakeFirst(IN OUT NET_KEY_MAP *Map, OUT VOID **Value OPTIONAL) {
  ASSERT_NOT_NULL(Map);
  ASSERT(!IsListEmpty(&Map->Used));
  return NetMapDropItem(Map, ItemOf(Map->Used.ForwardLink), Value);
}

BOOLEAN EFIAPI NetMapHasNoItems(IN NET_KEY_MAP *Map) {
  ASSERT_NOT_NULL(Map);
  return Map->Count == 0;
}

// Stops at the first error the callback returns and passes it on. The callback must not drop the
// item after the one it is given, since the walk has already stored that link.
EFI_STATUS EFIAPI NetMapForEach(IN NET_KEY_MAP *Map, IN NET_MAP_CALLBACK CallBack, IN VOID *Arg OPTIONAL) {
  ASSERT_NOT_NULL(Map);
  ASSERT_NOT_NULL(CallBack);
  // The next item is read before the call, so the callback may drop the item it is given.
  for (EFI_LIST_ENTRY *Link = Map->Used.ForwardLink, *Next = Link->ForwardLink; Link != &Map->Used;
       Link = Next, Next = Link->ForwardLink) {
    const EFI_STATUS Status = CallBack(Map, ItemOf(Link), Arg);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

VOID EFIAPI NetMapDestroy(IN OUT NET_KEY_MAP *Map) {
  ASSERT_NOT_NULL(Map);
  FreeAll(&Map->Used, &Map->Count);
  ASSERT(Map->Count == 0);
  FreeAll(&Map->Recycled, nullptr);
}

VOID EFIAPI NetListLinkBefore(IN OUT EFI_LIST_ENTRY *PostEntry, IN OUT EFI_LIST_ENTRY *NewEntry) {
  ASSERT_NOT_NULL(PostEntry);
  ASSERT_NOT_NULL(NewEntry);
  // Both new links are set while PostEntry->BackLink still names the old neighbour; it is
  // overwritten last. Linking B before C in A-C gives A-B-C.
  NewEntry->BackLink = PostEntry->BackLink;
  NewEntry->ForwardLink = PostEntry;
  PostEntry->BackLink->ForwardLink = NewEntry;
  PostEntry->BackLink = NewEntry;
}
