// Sizes of tokens: fixed by the datum type, or kept in the size table for pointer tokens.
#include "Service.h"

#include <Library/DebugLib.h>

namespace {

// The maximum and current size entries of the pointer token at Index (token number - 1).
PCD_SIZE_ENTRY *SizeEntryOf(UINTN Index, UINT32 *Word) {
  // Index runs over both databases, the earlier phase's tokens first. With PeiTokenCount 10, Index
  // 12 is entry 2 of the driver's own table.
  BOOLEAN IsPei = Index < PeiTokenCount;
  UINTN LocalIndex = IsPei ? Index : Index - PeiTokenCount;
  *Word = LocalTokenTable(IsPei)[LocalIndex];
  UINT8 *Db = DatabaseBytes(IsPei);
  auto *Sizes = reinterpret_cast<UINT16 *>(Db + reinterpret_cast<PCD_DATABASE_HEADER *>(Db)->SizeTableOffset);
  // The addition is in UINT16 units, which is why SizeTableIndexOf counts two per pointer token.
  return reinterpret_cast<PCD_SIZE_ENTRY *>(Sizes + SizeTableIndexOf(LocalIndex, IsPei));
}

}  // namespace

// Does no range check, so the number must have passed IsValidToken. With PeiTokenCount 10, token
// 13 is word 2 of the driver's own table.
UINT32 LookupLocalTokenWord(IN BOOLEAN IsPei, IN UINTN TokenNumber) {
  return IsPei ? LocalTokenTable(TRUE)[TokenNumber - 1] : LocalTokenTable(FALSE)[TokenNumber - PeiTokenCount - 1];
}

// Only pointer tokens own a size entry, so the index comes from counting the pointer tokens before
// this one. For the types pointer, UINT8, pointer, local index 2 has one pointer before it and
// gets 2.
UINTN SizeTableIndexOf(IN UINTN LocalIndex, IN BOOLEAN IsPei) {
  const UINT32 *Words = LocalTokenTable(IsPei);
  UINTN Pointers = 0;
  for (UINTN Index = 0; Index < LocalIndex; Index++) {
    Pointers += PcdDatumType(Words[Index]) == PCD_DATUM_TYPE_POINTER ? 1 : 0;
  }
  return 2 * Pointers;
}

UINTN ReadBufferTokenSize(IN UINTN Index, OUT UINTN *MaxSize) {
  UINT32 Word = 0;
  PCD_SIZE_ENTRY *Entry = SizeEntryOf(Index, &Word);
  ASSERT(PcdDatumType(Word) == PCD_DATUM_TYPE_POINTER);
  *MaxSize = Entry->MaxSize;
  // A VPD token's current size is not tracked, since WriteBufferTokenSize refuses that kind; its
  // maximum stands in.
  return PcdTokenKind(Word) == PCD_TYPE_VPD ? Entry->MaxSize : Entry->CurrentSize;
}

BOOLEAN WriteBufferTokenSize(IN UINTN Index, IN OUT UINTN *CurrentSize) {
  UINT32 Word = 0;
  PCD_SIZE_ENTRY *Entry = SizeEntryOf(Index, &Word);
  if (PcdTokenKind(Word) == PCD_TYPE_VPD) {
    ASSERT_NEVER();
    return FALSE;
  }
  // The bound by the maximum comes before the narrowing to 16 bits. A refused size is replaced by
  // the maximum, which tells the caller how much would fit.
  if (*CurrentSize <= Entry->MaxSize && *CurrentSize != ~UINTN(0)) {
    Entry->CurrentSize = UINT16(*CurrentSize);
    return TRUE;
  }
  *CurrentSize = Entry->MaxSize;
  return FALSE;
}

UINTN DxePcdGetSize(IN UINTN TokenNumber) {
  ASSERT_TEXT(IsValidToken(TokenNumber), "TokenNumber + 1 < mPcdTotalTokenCount + 1");
  if (!IsValidToken(TokenNumber)) {
    return 0;
  }
  UINT32 Type = PcdDatumType(LookupLocalTokenWord(IsPeiToken(TokenNumber), TokenNumber));
  if (Type != PCD_DATUM_TYPE_POINTER) {
    // For fixed-size tokens the datum type code is itself the width in bytes.
    return Type;
  }
  UINTN MaxSize = 0;
  return ReadBufferTokenSize(TokenNumber - 1, &MaxSize);
}
