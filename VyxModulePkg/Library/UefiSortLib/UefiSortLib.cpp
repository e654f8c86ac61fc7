// Quick sort with the last element as pivot.
#include <Library/SortLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

namespace {

VOID Exchange(UINT8 *First, UINT8 *Second, UINTN ItemSize, VOID *Scratch) {
  if (First == Second) {
    return;
  }
  CopyMem(Scratch, First, ItemSize);
  CopyMem(First, Second, ItemSize);
  CopyMem(Second, Scratch, ItemSize);
}

// Puts the pivot (the last element) in its place and returns that place.
UINTN Partition(UINT8 *Items, UINTN Count, UINTN ItemSize, SORT_COMPARE CompareFunction, VOID *Scratch) {
  UINT8 *Pivot = Items + (Count - 1) * ItemSize;
  UINTN Next = 0;
  for (UINTN Index = 0; Index < Count - 1; Index++) {
    if (CompareFunction(Items + Index * ItemSize, Pivot) <= 0) {
      Exchange(Items + Index * ItemSize, Items + Next * ItemSize, ItemSize, Scratch);
      Next++;
    }
  }
  Exchange(Pivot, Items + Next * ItemSize, ItemSize, Scratch);
  return Next;
}

}  // namespace

VOID EFIAPI QuickSortRecurse(IN OUT VOID *BufferToSort, IN UINTN Count, IN UINTN ItemSize,
                             IN SORT_COMPARE CompareFunction, IN VOID *Buffer) {
  ASSERT_NOT_NULL(BufferToSort);
  ASSERT_NOT_NULL(CompareFunction);
  ASSERT_NOT_NULL(Buffer);
  if (ItemSize == 0) {
    return;
  }
  auto *Items = static_cast<UINT8 *>(BufferToSort);
  // Recursing into the smaller side and looping over the larger keeps the stack depth logarithmic
  // even for input that is already sorted.
  while (Count >= 2) {
    const UINTN Before = Partition(Items, Count, ItemSize, CompareFunction, Buffer);
    const UINTN After = Count - Before - 1;
    UINT8 *Upper = Items + (Before + 1) * ItemSize;
    if (Before < After) {
      QuickSortRecurse(Items, Before, ItemSize, CompareFunction, Buffer);
      Items = Upper;
      Count = After;
    } else {
      QuickSortRecurse(Upper, After, ItemSize, CompareFunction, Buffer);
      Count = Before;
    }
  }
}
