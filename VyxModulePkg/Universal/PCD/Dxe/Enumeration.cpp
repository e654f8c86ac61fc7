// Walking the tokens (plain ones by number, Ex ones per token space) and the token spaces.
#include "Service.h"

#include <Library/BaseBufferLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

// Distinct token spaces of both Ex maps, earlier phase first; built on first use.
constinit const EFI_GUID **mTokenSpaces = nullptr;
// Zero means not collected yet, which is how BuildTokenSpaces decides whether to scan the Ex maps.
constinit UINTN mTokenSpaceCount = 0;

UINTN ExCount(BOOLEAN IsPei) {
  return reinterpret_cast<PCD_DATABASE_HEADER *>(DatabaseBytes(IsPei))->ExTokenCount;
}

UINTN GuidTableSize(BOOLEAN IsPei) {
  return reinterpret_cast<PCD_DATABASE_HEADER *>(DatabaseBytes(IsPei))->GuidCount * sizeof(EFI_GUID);
}

// Steps through one token space in Ex map order. 0 asks for the first token; after the last one
// *TokenNumber becomes 0 with EFI_NOT_FOUND, while an unknown space or token leaves *TokenNumber
// as it was. DxePcdGetNextToken depends on that difference.
EFI_STATUS NextExToken(BOOLEAN IsPei, const EFI_GUID *Guid, UINTN *TokenNumber) {
  const auto *Match = static_cast<const EFI_GUID *>(ScanGuidInBuffer(GuidTable(IsPei), GuidTableSize(IsPei), Guid));
  if (Match == nullptr) {
    return EFI_NOT_FOUND;
  }
  // The Ex map names a space by its position in the GUID table, so the match is turned into an
  // index.
  UINTN Space = UINTN(Match - GuidTable(IsPei));
  const PCD_EX_MAP_ENTRY *ExMap = ExMapTable(IsPei);
  UINTN Count = ExCount(IsPei);
  UINTN Index = 0;
  while (Index < Count && ExMap[Index].TokenSpaceIndex != Space) {
    Index++;
  }
  if (Index == Count) {
    return EFI_NOT_FOUND;
  }
  if (*TokenNumber == 0) {
    *TokenNumber = ExMap[Index].ExTokenNumber;
    return EFI_SUCCESS;
  }
  // The search can go on from the space's first entry, since no earlier entry belongs to it.
  while (Index < Count && !(ExMap[Index].TokenSpaceIndex == Space && ExMap[Index].ExTokenNumber == *TokenNumber)) {
    Index++;
  }
  if (Index == Count) {
    return EFI_NOT_FOUND;
  }
  for (Index++; Index < Count; Index++) {
    if (ExMap[Index].TokenSpaceIndex == Space) {
      *TokenNumber = ExMap[Index].ExTokenNumber;
      return EFI_SUCCESS;
    }
  }
  *TokenNumber = 0;
  return EFI_NOT_FOUND;
}

// Appends the distinct token spaces of one Ex map not yet collected; GUID-table positions identify them.
EFI_STATUS CollectTokenSpaces(BOOLEAN IsPei) {
  UINTN Count = ExCount(IsPei);
  // One element more than the map has entries, so an empty map does not ask for a zero-sized
  // allocation.
  auto *DistinctTokenSpace = static_cast<UINT16 *>(PoolAllocZero((Count + 1) * sizeof(UINT16)));
  ASSERT_TEXT(DistinctTokenSpace != nullptr, "DistinctTokenSpace != ((void *) 0)");
  if (DistinctTokenSpace == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Distinct = 0;
  const PCD_EX_MAP_ENTRY *ExMap = ExMapTable(IsPei);
  for (UINTN Index = 0; Index < Count; Index++) {
    UINTN Seen = 0;
    while (Seen < Distinct && DistinctTokenSpace[Seen] != ExMap[Index].TokenSpaceIndex) {
      Seen++;
    }
    if (Seen == Distinct) {
      DistinctTokenSpace[Distinct++] = ExMap[Index].TokenSpaceIndex;
    }
  }
  // Fixed before anything is appended, so the GUID comparison covers just the spaces collected by
  // an earlier call. Those may come from the other database, where the same GUID can have another
  // index.
  UINTN Known = mTokenSpaceCount;
  for (UINTN Index = 0; Index < Distinct; Index++) {
    const EFI_GUID *Space = &GuidTable(IsPei)[DistinctTokenSpace[Index]];
    UINTN Seen = 0;
    while (Seen < Known && !GuidEquals(mTokenSpaces[Seen], Space)) {
      Seen++;
    }
    if (Seen == Known) {
      // Stores a pointer into the database's own GUID table. The array cannot overflow: it has
      // room for one space per Ex token of both maps.
      mTokenSpaces[mTokenSpaceCount++] = Space;
    }
  }
  PoolFree(DistinctTokenSpace);
  return EFI_SUCCESS;
}

EFI_STATUS BuildTokenSpaces() {
  // A null buffer here means its allocation failed at start-up, because the caller has already
  // ruled out two empty Ex maps. It is tried once more.
  if (mTokenSpaces == nullptr) {
    PcdCreateTokenSpaceBuffer();
  }
  if (mTokenSpaces == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (mTokenSpaceCount != 0) {
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = CollectTokenSpaces(TRUE);
  if (!EFI_ERROR(Status)) {
    Status = CollectTokenSpaces(FALSE);
  }
  // If the second map fails after the first succeeded, a count left above 0 would make the
  // half-built list look complete to the next call.
  if (EFI_ERROR(Status)) {
    mTokenSpaceCount = 0;
  }
  return Status;
}

}  // namespace

VOID PcdCreateTokenSpaceBuffer() {
  mTokenSpaces = nullptr;
  mTokenSpaceCount = 0;
  UINTN Count = ExCount(TRUE) + ExCount(FALSE);
  if (Count != 0) {
    mTokenSpaces = static_cast<const EFI_GUID **>(PoolAllocZero(Count * sizeof(EFI_GUID *)));
  }
}

EFI_STATUS EFIAPI DxePcdGetNextToken(IN CONST EFI_GUID *Guid OPTIONAL, IN OUT UINTN *TokenNumber) {
  TplLockGuard Guard(mPcdDatabaseLock);
  if (Guid != nullptr) {
    if (ExMapIsEmpty(TRUE) && ExMapIsEmpty(FALSE)) {
      return EFI_NOT_FOUND;
    }
    // When the earlier map reaches its end it leaves *TokenNumber at 0, so the driver's map then
    // starts at its first token. With tokens 5 and 9 in the earlier map and 12 in the driver's,
    // the walk gives 5, 9, 12, then 0 with EFI_NOT_FOUND.
    if (!ExMapIsEmpty(TRUE)) {
      EFI_STATUS Status = NextExToken(TRUE, Guid, TokenNumber);
      if (!EFI_ERROR(Status) || ExMapIsEmpty(FALSE)) {
        return Status;
      }
    }
    return NextExToken(FALSE, Guid, TokenNumber);
  }
  UINTN Token = *TokenNumber;
  // Refuses Ex tokens and numbers past the last plain one. It also keeps Token + 1 below from
  // wrapping round.
  if ((Token > PeiPlainTokenCount && Token <= PeiTokenCount) || Token > PeiTokenCount + DxePlainTokenCount) {
    return EFI_NOT_FOUND;
  }
  if (IsPlainToken(Token + 1)) {
    *TokenNumber = Token + 1;
    return EFI_SUCCESS;
  }
  // Jumps over the earlier phase's Ex tokens. With 10 earlier tokens, 6 of them plain, the token
  // after 6 is 11.
  if (Token + 1 <= PeiTokenCount && DxePlainTokenCount != 0) {
    *TokenNumber = PeiTokenCount + 1;
    return EFI_SUCCESS;
  }
  *TokenNumber = 0;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI DxePcdGetNextTokenSpace(IN OUT CONST EFI_GUID **Guid) {
  ASSERT_TEXT(Guid != nullptr, "Guid != ((void *) 0)");
  if (Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TplLockGuard Guard(mPcdDatabaseLock);
  if (ExMapIsEmpty(TRUE) && ExMapIsEmpty(FALSE)) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = BuildTokenSpaces();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Element 0 exists here, since at least one Ex map has an entry and each entry leads to a
  // collected space.
  if (*Guid == nullptr) {
    *Guid = mTokenSpaces[0];
    return EFI_SUCCESS;
  }
  for (UINTN Index = 0; Index < mTokenSpaceCount; Index++) {
    if (GuidEquals(mTokenSpaces[Index], *Guid)) {
      if (Index + 1 < mTokenSpaceCount) {
        *Guid = mTokenSpaces[Index + 1];
        return EFI_SUCCESS;
      }
      *Guid = nullptr;
      return EFI_NOT_FOUND;
    }
  }
  return EFI_NOT_FOUND;
}
