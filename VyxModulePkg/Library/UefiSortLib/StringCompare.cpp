// Case-insensitive string order through the Unicode collation protocol, located once.
#include <Library/SortLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/UnicodeCollation.h>
#include "UnicodeCollation.h"

namespace {

constinit EFI_UNICODE_COLLATION_PROTOCOL *mUnicodeCollation = nullptr;

}  // namespace

// Only a successful lookup is cached. After a failure the pointer stays NULL, so the next call
// tries again.
EFI_UNICODE_COLLATION_PROTOCOL *SortCollation() {
  if (mUnicodeCollation == nullptr) {
    VOID *Interface = nullptr;
    const EFI_STATUS Status = gBS->LocateProtocol(&gEfiUnicodeCollation2ProtocolGuid, nullptr, &Interface);
    ASSERT_EFI_ERROR(Status);
    if (!EFI_ERROR(Status)) {
      mUnicodeCollation = static_cast<EFI_UNICODE_COLLATION_PROTOCOL *>(Interface);
    }
  }
  return mUnicodeCollation;
}

// The arguments point at array elements that are themselves string pointers, hence the double
// indirection. Without the protocol any two strings count as equal, and QuickSortRecurse then
// leaves the array in its order.
INTN EFIAPI CaseInsensitiveStringCompare(IN CONST VOID *Buffer1, IN CONST VOID *Buffer2) {
  EFI_UNICODE_COLLATION_PROTOCOL *Collation = SortCollation();
  if (Collation == nullptr) {
    return 0;
  }
  auto *First = *static_cast<CHAR16 *const *>(Buffer1);
  auto *Second = *static_cast<CHAR16 *const *>(Buffer2);
  return Collation->StriColl(Collation, First, Second);
}
