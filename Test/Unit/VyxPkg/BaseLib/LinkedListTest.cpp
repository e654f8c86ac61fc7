/*
 * Tests the circular doubly linked list: insertion, removal, swapping, validation and the
 * assertions on misuse. The head is itself a ring member, so an empty list is a head linked to
 * itself. Walk reads a list forwards while checking the links backwards, and the insertion and
 * swap tests compare its result with the expected order.
 */
#include <Library/BaseLib.h>

#include <gtest/gtest.h>

#include <vector>

#include "AssertionCapture.h"

namespace {

// The entries in forward order, checking every back link on the way.
std::vector<const EFI_LIST_ENTRY *> Walk(const EFI_LIST_ENTRY &Head) {
  std::vector<const EFI_LIST_ENTRY *> Order;
  const EFI_LIST_ENTRY *Previous = &Head;
  for (const EFI_LIST_ENTRY *Node = GetFirstNode(&Head); !IsNodeListHead(&Head, Node);
       Node = GetNextNode(&Head, Node)) {
    EXPECT_EQ(Node->BackLink, Previous);
    Order.push_back(Node);
    Previous = Node;
  }
  // Closes the ring: the head must point back to the last entry, or to itself when the loop never
  // ran.
  EXPECT_EQ(Head.BackLink, Previous);
  return Order;
}

TEST(Lists, FreshHeadAndInsertion) {
  EFI_LIST_ENTRY Head;
  EFI_LIST_ENTRY A;
  EFI_LIST_ENTRY B;
  InitListHead(&Head);
  EXPECT_TRUE(IsListEmpty(&Head));
  EXPECT_EQ(GetFirstNode(&Head), &Head);
  EXPECT_TRUE(IsNodeListHead(&Head, GetFirstNode(&Head)));
  // On an empty list the head is its own predecessor, yet it does not count as a last node.
  EXPECT_FALSE(IsLastNode(&Head, &Head));
  InsertEntryAtTail(&Head, &A);
  InsertEntryAtHead(&Head, &B);
  EXPECT_EQ(Walk(Head), (std::vector<const EFI_LIST_ENTRY *>{&B, &A}));
  EXPECT_TRUE(IsLastNode(&Head, &A));
  EXPECT_FALSE(IsLastNode(&Head, &B));
  EXPECT_EQ(GetPreviousNode(&Head, &A), &B);
  // Removal returns the entry that followed: A after B, then the head once A was the last.
  EXPECT_EQ(RemoveListEntry(&B), &A);
  EXPECT_EQ(RemoveListEntry(&A), &Head);
  EXPECT_TRUE(IsListEmpty(&Head));
  // The removed entry keeps its old links, so it must not be taken for a detached or empty list.
  EXPECT_EQ(A.ForwardLink, &Head);
}

TEST(Lists, SwapKeepsEveryLink) {
  struct Case {
    int First;
    int Second;
    std::vector<int> Order;
  };
  // Neighbours are tried in both orders because each one's links name the other, so a plain
  // exchange of links would make an entry point to itself. The pair 0 and 4 also changes both
  // links of the head, and 2 with 2 must change nothing.
  const Case Cases[] = {
      {1, 2, {0, 2, 1, 3, 4}}, {2, 1, {0, 2, 1, 3, 4}}, {1, 3, {0, 3, 2, 1, 4}},
      {3, 1, {0, 3, 2, 1, 4}}, {2, 2, {0, 1, 2, 3, 4}}, {0, 4, {4, 1, 2, 3, 0}},
  };
  for (const Case &Each : Cases) {
    EFI_LIST_ENTRY Head;
    EFI_LIST_ENTRY Nodes[5];
    InitListHead(&Head);
    for (EFI_LIST_ENTRY &Node : Nodes) {
      InsertEntryAtTail(&Head, &Node);
    }
    EXPECT_EQ(ListSwapEntries(&Nodes[Each.First], &Nodes[Each.Second]), &Nodes[Each.Second]);
    std::vector<const EFI_LIST_ENTRY *> Expected;
    for (const int Index : Each.Order) {
      Expected.push_back(&Nodes[Index]);
    }
    EXPECT_EQ(Walk(Head), Expected) << Each.First << " " << Each.Second;
  }
}

TEST(Lists, ValidationBound) {
  std::vector<EFI_LIST_ENTRY> Nodes(ListWalkLimit);
  EFI_LIST_ENTRY Head;
  // Builds Count entries directly, so the setup itself is not quadratic.
  const auto Build = [&](UINTN Count) {
    // Rewrites the links of the head and of the first Count entries, so links left by an earlier
    // build do not matter. Count must not exceed the ListWalkLimit entries allocated.
    EFI_LIST_ENTRY *Previous = &Head;
    for (UINTN Index = 0; Index < Count; Index++) {
      Previous->ForwardLink = &Nodes[Index];
      Nodes[Index].BackLink = Previous;
      Previous = &Nodes[Index];
    }
    Previous->ForwardLink = &Head;
    Head.BackLink = Previous;
  };
  // The longest accepted list has ListWalkLimit - 2 entries; one more is refused although its
  // links are sound.
  Build(ListWalkLimit - 2);
  EXPECT_TRUE(InternalBaseLibIsListValid(&Head));
  Build(ListWalkLimit - 1);
  EXPECT_FALSE(InternalBaseLibIsListValid(&Head));
  // A last entry that points back to the first one instead of the head never returns.
  Build(10);
  Nodes[9].ForwardLink = &Nodes[0];
  EXPECT_FALSE(InternalBaseLibIsListValid(&Head));
  AssertionCapture Capture;
  // The failed validation is reported first; the answer is then false because the head still links
  // to an entry.
  EXPECT_FALSE(IsListEmpty(&Head));
  EXPECT_EQ(Capture.Expressions(), std::vector<std::string>{"InternalBaseLibIsListValid (ListHead)"});
}

TEST(Lists, RemovingALoneHeadAsserts) {
  EFI_LIST_ENTRY Head;
  InitListHead(&Head);
  AssertionCapture Capture;
  // A head alone in its ring has nothing to remove: the call reports this and returns the head's
  // own successor, itself.
  EXPECT_EQ(RemoveListEntry(&Head), &Head);
  EXPECT_EQ(Capture.Expressions(), std::vector<std::string>{"!IsListEmpty (Entry)"});
  EXPECT_ASSERTION_UNWINDS(InitListHead(nullptr), "ListHead != ((void *) 0)");
}

}  // namespace
