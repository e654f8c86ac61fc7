/*
 * Turns the data of a login or text PDU into a linked list of key and value pointers, hands out
 * values by key and frees the list. The strings are not copied: they stay in the caller's data,
 * which must outlive the list and the values taken from it. Only the list head and the pairs are
 * allocated, and the caller gives a returned list back through IscsiFreeTextKeys.
 */
#include "IScsiTextKeys.h"

#include <Library/MemoryAllocationLib.h>

namespace {

ISCSI_KEY_VALUE_PAIR *PairOf(EFI_LIST_ENTRY *Entry) {
  return reinterpret_cast<ISCSI_KEY_VALUE_PAIR *>(reinterpret_cast<UINT8 *>(Entry) -
                                                  OFFSET_OF(ISCSI_KEY_VALUE_PAIR, Link));
}

}  // namespace

EFI_LIST_ENTRY *IscsiSplitTextKeys(IN OUT CHAR8 *Data, IN UINT32 Length) {
  auto *List = static_cast<EFI_LIST_ENTRY *>(PoolAlloc(sizeof(EFI_LIST_ENTRY)));
  if (List == nullptr) {
    return nullptr;
  }
  InitListHead(List);
  UINT32 Index = 0;
  while (Index < Length) {
    if (Data[Index] == '\0') {
      Index++;
      continue;
    }
    const UINT32 Start = Index;
    UINT32 Equals = Length;
    while (Index < Length && Data[Index] != '\0') {
      // Only the first '=' splits, so "A=B=C" gives key A and value B=C. Equals still at Length
      // means none was seen.
      if (Data[Index] == '=' && Equals == Length) {
        Equals = Index;
      }
      Index++;
    }
    auto *Pair = Index < Length && Equals != Length
                     ? static_cast<ISCSI_KEY_VALUE_PAIR *>(PoolAlloc(sizeof(ISCSI_KEY_VALUE_PAIR)))
                     : nullptr;
    if (Pair == nullptr) {
      IscsiFreeTextKeys(List);
      return nullptr;
    }
    Data[Equals] = '\0';
    Pair->Key = Data + Start;
    Pair->Value = Data + Equals + 1;
    InsertEntryAtTail(List, &Pair->Link);
    Index++;
  }
  return List;
}

CHAR8 *IscsiTakeTextValue(IN OUT EFI_LIST_ENTRY *List, IN CONST CHAR8 *Key) {
  for (EFI_LIST_ENTRY *Entry = List->ForwardLink; Entry != List; Entry = Entry->ForwardLink) {
    ISCSI_KEY_VALUE_PAIR *Pair = PairOf(Entry);
    if (AsciiStrCompare(Pair->Key, Key) == 0) {
      CHAR8 *Value = Pair->Value;
      RemoveListEntry(Entry);
      // Value points into the data, so it outlives the pair.
      PoolFree(Pair);
      return Value;
    }
  }
  return nullptr;
}

VOID IscsiFreeTextKeys(IN EFI_LIST_ENTRY *List) {
  while (!IsListEmpty(List)) {
    EFI_LIST_ENTRY *Entry = List->ForwardLink;
    RemoveListEntry(Entry);
    PoolFree(PairOf(Entry));
  }
  PoolFree(List);
}
