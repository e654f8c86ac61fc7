// Circular doubly linked lists with a head node. In the debug build each operation first validates the
// list; a failed check is reported and the operation goes on unchanged. Elsewhere the check is left out: it
// walks the whole list, which makes every walk quadratic.
#include "BaseLibInternals.h"

#ifndef VYX_LIST_VALIDATION
#define VYX_LIST_VALIDATION 1  // tests and fuzzers that build this file themselves check every list
#endif

namespace {
// A constant tested inside the macro, so the validation call must still compile when the setting
// is 0.
constexpr BOOLEAN kListValidationOn = VYX_LIST_VALIDATION != 0;
}  // namespace

#define ASSERT_LIST_VALID(List)                                                                \
  do {                                                                                         \
    if (kListValidationOn) {                                                                   \
      ASSERT_TEXT(InternalBaseLibIsListValid(List), "InternalBaseLibIsListValid (" #List ")"); \
    }                                                                                          \
  } while (FALSE)

// Follows the forward links until they return to List, so any node of a circle can be the start,
// not only its head. The result rests on the forward chain alone; BackLink is just asserted to be
// non-null.
BOOLEAN EFIAPI InternalBaseLibIsListValid(IN CONST EFI_LIST_ENTRY *List) {
  ASSERT_NOT_NULL(List);
  if (List == nullptr) {
    return FALSE;
  }
  ASSERT_NOT_NULL(List->ForwardLink);
  ASSERT_NOT_NULL(List->BackLink);
  // Counts the nodes, head included: an empty list takes one step. The limit ends the walk on a
  // chain that loops without meeting List again, and a list that reaches ListWalkLimit fails too.
  UINTN Steps = 0;
  const EFI_LIST_ENTRY *Cursor = List;
  do {
    Cursor = Cursor->ForwardLink;
    Steps++;
  } while (Cursor != List && Steps < ListWalkLimit && Cursor != nullptr);
  return Cursor == List && Steps < ListWalkLimit;
}

// An empty list is a head linked to itself. This must run before the other operations, since they
// follow the links.
EFI_LIST_ENTRY *EFIAPI InitListHead(IN OUT EFI_LIST_ENTRY *ListHead) {
  ASSERT_NOT_NULL(ListHead);
  ListHead->ForwardLink = ListHead;
  ListHead->BackLink = ListHead;
  return ListHead;
}

EFI_LIST_ENTRY *EFIAPI InsertEntryAtHead(IN OUT EFI_LIST_ENTRY *ListHead, IN OUT EFI_LIST_ENTRY *Entry) {
  ASSERT_LIST_VALID(ListHead);
  Entry->ForwardLink = ListHead->ForwardLink;
  Entry->BackLink = ListHead;
  // Entry->ForwardLink is the old first node, or the head itself in an empty list, so both cases
  // need the same four stores. The head's own link is replaced last because its old value is
  // needed first.
  Entry->ForwardLink->BackLink = Entry;
  ListHead->ForwardLink = Entry;
  return ListHead;
}

// Puts Entry right before ListHead. ListSwapEntries also passes ordinary nodes as ListHead to
// insert at a given place.
EFI_LIST_ENTRY *EFIAPI InsertEntryAtTail(IN OUT EFI_LIST_ENTRY *ListHead, IN OUT EFI_LIST_ENTRY *Entry) {
  ASSERT_LIST_VALID(ListHead);
  Entry->ForwardLink = ListHead;
  Entry->BackLink = ListHead->BackLink;
  Entry->BackLink->ForwardLink = Entry;
  ListHead->BackLink = Entry;
  return ListHead;
}

// Returns the node after Entry, which may be the head. Entry keeps its old links, so it must be
// inserted or initialized again before it is used as a list.
EFI_LIST_ENTRY *EFIAPI RemoveListEntry(IN CONST EFI_LIST_ENTRY *Entry) {
  // A node linked to itself has no neighbours to join, so it must not be removed.
  ASSERT_TEXT(!IsListEmpty(Entry), "!IsListEmpty (Entry)");
  Entry->ForwardLink->BackLink = Entry->BackLink;
  Entry->BackLink->ForwardLink = Entry->ForwardLink;
  return Entry->ForwardLink;
}

EFI_LIST_ENTRY *EFIAPI GetFirstNode(IN CONST EFI_LIST_ENTRY *List) {
  ASSERT_LIST_VALID(List);
  return List->ForwardLink;
}

// After the last node this returns List itself; IsNodeListHead is the test that ends a walk. Node
// is not checked for being on List.
EFI_LIST_ENTRY *EFIAPI GetNextNode(IN CONST EFI_LIST_ENTRY *List, IN CONST EFI_LIST_ENTRY *Node) {
  ASSERT_LIST_VALID(List);
  return Node->ForwardLink;
}

EFI_LIST_ENTRY *EFIAPI GetPreviousNode(IN CONST EFI_LIST_ENTRY *List, IN CONST EFI_LIST_ENTRY *Node) {
  ASSERT_LIST_VALID(List);
  return Node->BackLink;
}

BOOLEAN EFIAPI IsListEmpty(IN CONST EFI_LIST_ENTRY *ListHead) {
  ASSERT_LIST_VALID(ListHead);
  return ListHead->ForwardLink == ListHead;
}

BOOLEAN EFIAPI IsNodeListHead(IN CONST EFI_LIST_ENTRY *List, IN CONST EFI_LIST_ENTRY *Node) {
  ASSERT_LIST_VALID(List);
  return Node == List;
}

BOOLEAN EFIAPI IsLastNode(IN CONST EFI_LIST_ENTRY *List, IN CONST EFI_LIST_ENTRY *Node) {
  ASSERT_LIST_VALID(List);
  // The head is ruled out first, because in an empty list its BackLink is the head itself.
  return !IsNodeListHead(List, Node) && List->BackLink == Node;
}

EFI_LIST_ENTRY *EFIAPI ListSwapEntries(IN OUT EFI_LIST_ENTRY *FirstEntry, IN OUT EFI_LIST_ENTRY *SecondEntry) {
  if (FirstEntry == SecondEntry) {
    return SecondEntry;
  }
  ASSERT_LIST_VALID(FirstEntry);
  // Next marks the place FirstEntry left. For H A B C with A and C swapped, Next is B; A goes
  // behind C (H B C A), then C is taken out and put before B (H C B A).
  EFI_LIST_ENTRY *Next = RemoveListEntry(FirstEntry);
  if (Next->BackLink == SecondEntry) {
    // The second stood right before the first.
    InsertEntryAtTail(SecondEntry, FirstEntry);
    return SecondEntry;
  }
  InsertEntryAtHead(SecondEntry, FirstEntry);
  // The two were neighbours and now stand in swapped order; going on would insert SecondEntry
  // before itself.
  if (Next == SecondEntry) {
    return SecondEntry;
  }
  RemoveListEntry(SecondEntry);
  InsertEntryAtTail(Next, SecondEntry);
  return SecondEntry;
}
