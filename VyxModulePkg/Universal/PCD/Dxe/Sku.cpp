// Choosing the SKU: once, and only a SKU that both databases carry a delta for.
#include "Service.h"

#include <Library/DebugLib.h>

VOID EFIAPI DxePcdSetSku(IN UINTN SkuId) {
  // Held until return, so a reader or writer that takes the same lock can't meet a half-applied
  // SKU.
  TplLockGuard Guard(mPcdDatabaseLock);
  PCD_DATABASE_HEADER *Dxe = mPcdDatabase.DxeDb;
  DEBUG_MSG(DebugLevelInfo, "Pcdstore - SkuId 0x%lx is to be set.\n", (UINT64)SkuId);
  // Tested before the once-only rule, so asking again for the current SKU is a quiet no-op and not
  // an assertion.
  if (SkuId == Dxe->CurrentSkuId) {
    DEBUG_MSG(DebugLevelInfo, "Pcdstore - SkuId is same to current system Sku.\n");
    return;
  }
  // A current ID of 0 means that no SKU has been chosen yet.
  if (Dxe->CurrentSkuId != 0) {
    DEBUG_MSG(DebugLevelError, "Pcdstore - The SKU Id could be changed only once.");
    DEBUG_MSG(DebugLevelError, "Pcdstore - The SKU Id was set to 0x%lx already, it could not be set to 0x%lx any more.",
              Dxe->CurrentSkuId, (UINT64)SkuId);
    ASSERT_NEVER();
    return;
  }
  const auto *SkuTable = reinterpret_cast<const UINT64 *>(DatabaseBytes(FALSE) + Dxe->SkuTableOffset);
  // Element 0 holds the count and the IDs follow it: {2, 0, 5} lists the SKUs 0 and 5.
  for (UINT64 Index = 0; Index < SkuTable[0]; Index++) {
    if (SkuTable[Index + 1] != SkuId) {
      continue;
    }
    DEBUG_MSG(DebugLevelInfo, "Pcdstore - SkuId is found in SkuId table.\n");
    if (!EFI_ERROR(ApplySkuDelta(SkuId, TRUE))) {
      // Recorded only once the delta has been applied. After a failure the ID stays 0, so a later
      // call may still choose a SKU.
      Dxe->CurrentSkuId = SkuId;
      DEBUG_MSG(DebugLevelInfo, "Pcdstore - Set current SKU Id to 0x%lx.\n", (UINT64)SkuId);
      return;
    }
  }
  DEBUG_MSG(DebugLevelError, "Pcdstore - Invalid input SkuId, the default SKU Id will be still used.\n");
}

UINTN EFIAPI DxeGetPcdInfoGetSku() {
  return mPcdDatabase.DxeDb->CurrentSkuId;
}
