// Taking the two databases in: every offset is checked before it is trusted, and a SKU change applies to
// both databases or to neither.
#include "Service.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

#include "PcdDatabaseCheck.h"

namespace {

// Builds the service's two live databases and later changes their SKU. The driver's database is
// copied from its section into pool, while the earlier phase's is used in place in its HOB, or
// replaced by an empty header when there is none. Identity is checked before any length is used,
// and contents are checked before the token counts are published. A SKU change is prepared on
// copies and written back only after each copy passes the same check. A failed load clears all the
// state, so nothing half-loaded remains.
BOOLEAN Aligned8(const VOID *Pointer) {
  return ((UINTN)Pointer & 7) == 0;
}

EFI_STATUS Refuse(const CHAR8 *Which, EFI_STATUS Status, const CHAR8 *Reason) {
  DEBUG_MSG(DebugLevelError, "%a - %a is refused: %a\n", PcdModuleTag, Which, Reason);
  return Status;
}

// The signature, then the version and lengths.
EFI_STATUS CheckIdentity(const CHAR8 *Which, const VOID *Image, UINTN Size) {
  // The size test comes first so that the signature is not read from an image too short to hold
  // it.
  if (Size < sizeof(EFI_GUID) ||
      !GuidEquals(&static_cast<const PCD_DATABASE_HEADER *>(Image)->Signature, &gPcdDataBaseSignatureGuid)) {
    return Refuse(Which, EFI_VOLUME_CORRUPTED, "the database signature is wrong");
  }
  const CHAR8 *Reason = "";
  EFI_STATUS Status = PcdCheckHeader(Image, Size, &Reason);
  return EFI_ERROR(Status) ? Refuse(Which, Status, Reason) : EFI_SUCCESS;
}

EFI_STATUS CheckDatabase(const CHAR8 *Which, const VOID *Database, const PCD_CHECK_CONTEXT &Context) {
  UINT8 *Scratch = static_cast<UINT8 *>(PoolAllocZero(PcdCheckScratchSize(Context.Available)));
  if (Scratch == nullptr) {
    return Refuse(Which, EFI_OUT_OF_RESOURCES, "no pool for its check");
  }
  const CHAR8 *Reason = "";
  EFI_STATUS Status = PcdCheckDatabase(Database, &Context, Scratch, &Reason);
  PoolFree(Scratch);
  return EFI_ERROR(Status) ? Refuse(Which, Status, Reason) : EFI_SUCCESS;
}

// For the driver's database this uses PeiTokenCount as the number of tokens before it, so that
// count must be set first.
PCD_CHECK_CONTEXT ContextOf(BOOLEAN IsPei) {
  const PCD_DATABASE_HEADER *Header = IsPei ? mPcdDatabase.PeiDb : mPcdDatabase.DxeDb;
  return {PcdDatabaseSize(Header), IsPei ? 0u : UINT32(PeiTokenCount), IsPei ? FALSE : TRUE};
}

const CHAR8 *NameOf(BOOLEAN IsPei) {
  return IsPei ? "the earlier phase's database" : "the driver's database";
}

// A copy of one database with Record applied, checked as a whole; the caller frees *Copy.
EFI_STATUS StageSkuDelta(const PCD_SKU_DELTA *Record, BOOLEAN IsPei, UINT8 **Copy) {
  // The copy covers the zero-initialised part as well as the stored data, since the check and the
  // later copy back both work on the full size.
  UINTN Size = PcdDatabaseSize(IsPei ? mPcdDatabase.PeiDb : mPcdDatabase.DxeDb);
  *Copy = static_cast<UINT8 *>(PoolAllocCopy(Size, DatabaseBytes(IsPei)));
  if (*Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  const CHAR8 *Reason = "";
  // An error from here on leaves *Copy allocated, so the caller has to free it on failure too.
  EFI_STATUS Status = PcdApplySkuDeltaRecord(Record, *Copy, Size, &Reason);
  if (EFI_ERROR(Status)) {
    return Refuse("a SKU delta record", Status, Reason);
  }
  // A delta may change tables and offsets as well as values, so the result is checked from the
  // start like a newly loaded database.
  return CheckDatabase(NameOf(IsPei), *Copy, ContextOf(IsPei));
}

EFI_STATUS FindSkuDelta(BOOLEAN IsPei, UINT64 SkuId, const PCD_SKU_DELTA **Record) {
  const CHAR8 *Reason = "";
  const UINT8 *Image = IsPei ? mPcdImages.PeiImage : mPcdImages.DxeSection;
  UINTN Size = IsPei ? mPcdImages.PeiImageSize : mPcdImages.DxeSectionSize;
  EFI_STATUS Status = PcdFindSkuDelta(Image, Size, (IsPei ? mPcdDatabase.PeiDb : mPcdDatabase.DxeDb)->DataLength, SkuId,
                                      Record, &Reason);
  // A missing record is returned without a message; only a damaged one is reported.
  return Status == EFI_VOLUME_CORRUPTED ? Refuse("a SKU delta record", Status, Reason) : Status;
}

// May run after a load that stopped halfway, so each pointer is tested. The driver's section is
// not freed here; PcdstoreInit does that when loading fails.
VOID ForgetDatabases() {
  if (mPcdDatabase.DxeDb != nullptr) {
    PoolFree(mPcdDatabase.DxeDb);
  }
  if (mPcdDatabase.PeiDb != nullptr && mPcdImages.PeiDbAvailable == 0) {
    PoolFree(mPcdDatabase.PeiDb);  // the zeroed stand-in; a HOB is not ours to free
  }
  mPcdDatabase = {};
  mPcdImages = {};
  PeiTokenCount = DxeTokenCount = PeiPlainTokenCount = DxePlainTokenCount = mPcdTotalTokenCount = 0;
}

EFI_STATUS TakeDatabases(const VOID *DxeSection, UINTN DxeSectionSize, VOID *PeiDb, UINTN PeiDbSize,
                         const VOID *PeiImage, UINTN PeiImageSize) {
  // Has to come before PcdDatabaseSize, whose result is built from lengths in the header and
  // decides how much is allocated.
  EFI_STATUS Status = CheckIdentity(NameOf(FALSE), DxeSection, DxeSectionSize);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (!Aligned8(DxeSection) || (PeiDb != nullptr && !Aligned8(PeiDb)) || (PeiImage != nullptr && !Aligned8(PeiImage))) {
    return Refuse("a database", EFI_INVALID_PARAMETER, "it is not 8-byte aligned");
  }
  const auto *Section = static_cast<const PCD_DATABASE_HEADER *>(DxeSection);
  mPcdDatabase.DxeDb = static_cast<PCD_DATABASE_HEADER *>(PoolAllocZero(PcdDatabaseSize(Section)));
  if (mPcdDatabase.DxeDb == nullptr) {
    return Refuse(NameOf(FALSE), EFI_OUT_OF_RESOURCES, "no pool for it");
  }
  // Only DataLength bytes come from the section; the rest keeps the zeros of the allocation. With
  // DataLength 0x300 and ZeroInitSize 0x40, 0x340 bytes are allocated and the last 0x40 start as
  // zero.
  CopyMem(mPcdDatabase.DxeDb, DxeSection, Section->DataLength);
  mPcdImages = {static_cast<const UINT8 *>(DxeSection), DxeSectionSize, static_cast<const UINT8 *>(PeiImage),
                PeiImage == nullptr ? 0 : PeiImageSize, PeiDb == nullptr ? 0 : PeiDbSize};
  if (PeiDb != nullptr) {
    mPcdDatabase.PeiDb = static_cast<PCD_DATABASE_HEADER *>(PeiDb);
    Status = CheckIdentity(NameOf(TRUE), PeiDb, PeiDbSize);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    // The limit is the HOB's real size, not the size the header claims, so a database that claims
    // more than its HOB holds is refused.
    Status = CheckDatabase(NameOf(TRUE), PeiDb, {PeiDbSize, 0, FALSE});
    if (EFI_ERROR(Status)) {
      return Status;
    }
  } else {
    // A zeroed header has no tokens, no Ex map and SKU 0, so the rest of the service needs no
    // special case for a missing earlier phase. The driver's tokens then start at 1.
    mPcdDatabase.PeiDb = static_cast<PCD_DATABASE_HEADER *>(PoolAllocZero(sizeof(PCD_DATABASE_HEADER)));
    ASSERT_TEXT(mPcdDatabase.PeiDb != nullptr, "mPcdDatabase.PeiDb != ((void *) 0)");
    if (mPcdDatabase.PeiDb == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  // Must be set before the next check, because ContextOf passes it on as the number of tokens
  // before the driver's database.
  PeiTokenCount = mPcdDatabase.PeiDb->LocalTokenCount;
  return CheckDatabase(NameOf(FALSE), mPcdDatabase.DxeDb, ContextOf(FALSE));
}

}  // namespace

EFI_STATUS PcdLoadDatabases(IN CONST VOID *DxeSection, IN UINTN DxeSectionSize, IN VOID *PeiDb OPTIONAL,
                            IN UINTN PeiDbSize, IN CONST VOID *PeiImage OPTIONAL, IN UINTN PeiImageSize) {
  mPcdDatabase = {};
  mPcdImages = {};
  EFI_STATUS Status = TakeDatabases(DxeSection, DxeSectionSize, PeiDb, PeiDbSize, PeiImage, PeiImageSize);
  if (EFI_ERROR(Status)) {
    ForgetDatabases();
    return Status;
  }
  DxeTokenCount = mPcdDatabase.DxeDb->LocalTokenCount;
  mPcdTotalTokenCount = PeiTokenCount + DxeTokenCount;
  // Ex tokens are numbered last in each database, so the plain count is also the last plain local
  // number: 10 tokens with 4 Ex tokens leave 1 to 6 plain.
  PeiPlainTokenCount = PeiTokenCount - mPcdDatabase.PeiDb->ExTokenCount;
  DxePlainTokenCount = DxeTokenCount - mPcdDatabase.DxeDb->ExTokenCount;
  UINT64 PeiSku = mPcdDatabase.PeiDb->CurrentSkuId;
  if (PeiSku != 0) {
    // The earlier phase's database already names this SKU as its current one, so only the driver's
    // database gets the delta.
    Status = ApplySkuDelta(PeiSku, FALSE);
    if (EFI_ERROR(Status)) {
      DEBUG_MSG(DebugLevelError, "%a - the earlier phase's SKU 0x%lx cannot be applied: %r\n", PcdModuleTag, PeiSku,
                Status);
      ForgetDatabases();
      return Status;
    }
  }
  // ApplySkuDelta changes data but not the current SKU, so it is recorded here once the delta is
  // in. For SKU 0 no delta is looked for.
  mPcdDatabase.DxeDb->CurrentSkuId = PeiSku;
  return EFI_SUCCESS;
}

// Works in three stages: find the records, prepare checked copies, then write them back. An error
// in the first two leaves both live databases unchanged. With IncludePei set and an earlier image
// present, a record missing from either image fails the whole change; without that image only the
// driver's database changes.
EFI_STATUS ApplySkuDelta(IN UINT64 SkuId, IN BOOLEAN IncludePei) {
  const PCD_SKU_DELTA *PeiRecord = nullptr;
  const PCD_SKU_DELTA *DxeRecord = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  if (IncludePei && mPcdImages.PeiImage != nullptr) {
    Status = FindSkuDelta(TRUE, SkuId, &PeiRecord);
  }
  if (!EFI_ERROR(Status)) {
    Status = FindSkuDelta(FALSE, SkuId, &DxeRecord);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 *PeiCopy = nullptr;
  UINT8 *DxeCopy = nullptr;
  if (PeiRecord != nullptr) {
    Status = StageSkuDelta(PeiRecord, TRUE, &PeiCopy);
  }
  if (!EFI_ERROR(Status)) {
    Status = StageSkuDelta(DxeRecord, FALSE, &DxeCopy);
  }
  // Nothing can fail from here on, which is what keeps the two databases in step. The bytes are
  // copied over the live ones instead of swapping pointers, so addresses held elsewhere, such as
  // the collected token spaces, still point into the databases.
  if (!EFI_ERROR(Status)) {
    if (PeiCopy != nullptr) {
      CopyMem(mPcdDatabase.PeiDb, PeiCopy, PcdDatabaseSize(mPcdDatabase.PeiDb));
    }
    CopyMem(mPcdDatabase.DxeDb, DxeCopy, PcdDatabaseSize(mPcdDatabase.DxeDb));
  }
  // Reached on success and on failure alike, as a copy may exist even when its check or the other
  // database's failed.
  if (PeiCopy != nullptr) {
    PoolFree(PeiCopy);
  }
  if (DxeCopy != nullptr) {
    PoolFree(DxeCopy);
  }
  return Status;
}
