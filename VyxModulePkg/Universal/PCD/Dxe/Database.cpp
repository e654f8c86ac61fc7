// The service's state and the views of the two databases' tables.
#include "Service.h"

// Keeps one global token numbering over two databases: the earlier phase's tokens start at 1 and
// the driver's follow at PeiTokenCount + 1, with plain tokens ahead of Ex tokens in each.
// PcdLoadDatabases fills in the pointers and counts. The table helpers add an offset from the
// chosen database's header to its start, so both pointers must be set before they run.
constinit PCD_DATABASE mPcdDatabase = {};
constinit PCD_IMAGES mPcdImages = {};
constinit UINTN PeiTokenCount = 0;
constinit UINTN DxeTokenCount = 0;
constinit UINTN PeiPlainTokenCount = 0;
constinit UINTN DxePlainTokenCount = 0;
constinit UINTN mPcdTotalTokenCount = 0;
constinit EFI_LIST_ENTRY *mCallbackFnTable = nullptr;
constinit TPL_LOCK mPcdDatabaseLock = TplLockAtNotify();

namespace {

const PCD_DATABASE_HEADER &HeaderOf(BOOLEAN IsPei) {
  return IsPei ? *mPcdDatabase.PeiDb : *mPcdDatabase.DxeDb;
}

}  // namespace

UINT8 *DatabaseBytes(IN BOOLEAN IsPei) {
  return reinterpret_cast<UINT8 *>(IsPei ? mPcdDatabase.PeiDb : mPcdDatabase.DxeDb);
}

BOOLEAN IsValidToken(IN UINTN TokenNumber) {
  return TokenNumber >= 1 && TokenNumber <= mPcdTotalTokenCount;
}

BOOLEAN IsPeiToken(IN UINTN TokenNumber) {
  return TokenNumber <= PeiTokenCount;
}

// With 10 earlier tokens, 6 of them plain, and 20 plain driver tokens, this accepts 1 to 6 and 11
// to 30. It also accepts 0, so validity needs its own test.
BOOLEAN IsPlainToken(IN UINTN TokenNumber) {
  return TokenNumber <= PeiPlainTokenCount ||
         (TokenNumber > PeiTokenCount && TokenNumber <= PeiTokenCount + DxePlainTokenCount);
}

UINT32 *LocalTokenTable(IN BOOLEAN IsPei) {
  return reinterpret_cast<UINT32 *>(DatabaseBytes(IsPei) + HeaderOf(IsPei).LocalTokenTableOffset);
}

PCD_EX_MAP_ENTRY *ExMapTable(IN BOOLEAN IsPei) {
  return reinterpret_cast<PCD_EX_MAP_ENTRY *>(DatabaseBytes(IsPei) + HeaderOf(IsPei).ExMapOffset);
}

EFI_GUID *GuidTable(IN BOOLEAN IsPei) {
  return reinterpret_cast<EFI_GUID *>(DatabaseBytes(IsPei) + HeaderOf(IsPei).GuidTableOffset);
}

UINT8 *StringTable(IN BOOLEAN IsPei) {
  return DatabaseBytes(IsPei) + HeaderOf(IsPei).StringTableOffset;
}

BOOLEAN ExMapIsEmpty(IN BOOLEAN IsPei) {
  return HeaderOf(IsPei).ExTokenCount == 0;
}
