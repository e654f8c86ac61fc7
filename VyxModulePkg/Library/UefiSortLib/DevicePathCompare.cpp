// Device paths ordered by their text, without regard to case, and the sort of arrays of them.
#include <Library/SortLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/MemoryAllocationLib.h>
#include "UnicodeCollation.h"

namespace {

VOID FreeText(CHAR16 *Text) {
  if (Text != nullptr) {
    PoolFree(Text);
  }
}

}  // namespace

INTN EFIAPI DevicePathTextCompare(IN CONST VOID *Buffer1, IN CONST VOID *Buffer2) {
  auto *First = *static_cast<EFI_DEVICE_PATH_PROTOCOL *const *>(Buffer1);
  auto *Second = *static_cast<EFI_DEVICE_PATH_PROTOCOL *const *>(Buffer2);
  if (First == nullptr) {
    return Second == nullptr ? 0 : -1;
  }
  if (Second == nullptr) {
    return 1;
  }
  EFI_UNICODE_COLLATION_PROTOCOL *Collation = SortCollation();
  if (Collation == nullptr) {
    return 0;
  }
  CHAR16 *FirstText = FormatDevicePathText(First, FALSE, FALSE);
  CHAR16 *SecondText = FormatDevicePathText(Second, FALSE, FALSE);
  INTN Order = 0;
  // Paths without a text sort first, and equal among themselves so the order stays consistent.
  if (FirstText == nullptr || SecondText == nullptr) {
    Order = FirstText == SecondText ? 0 : (FirstText == nullptr ? -1 : 1);
  } else {
    Order = Collation->StriColl(Collation, FirstText, SecondText);
  }
  FreeText(FirstText);
  FreeText(SecondText);
  return Order;
}

VOID EFIAPI QuickSortBuffer(IN OUT VOID *BufferToSort, IN UINTN Count) {
  ASSERT_NOT_NULL(BufferToSort);
  VOID *Buffer = PoolAllocZero(sizeof(VOID *));
  ASSERT_NOT_NULL(Buffer);
  // Without scratch room the paths stay as they were.
  if (Buffer == nullptr) {
    return;
  }
  QuickSortRecurse(BufferToSort, Count, sizeof(VOID *), DevicePathTextCompare, Buffer);
  PoolFree(Buffer);
}
