// Reading and writing token values by number, and mapping (token space, Ex number) pairs to numbers.
#include "Service.h"

#include <Library/BaseBufferLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

namespace {

// For variable-backed kinds this offset leads to the variable head and not to the value, so those
// go through the HII workers instead.
UINT8 *DatumOf(BOOLEAN IsPei, UINT32 Word) {
  return DatabaseBytes(IsPei) + PcdDatumOffset(Word);
}

// The datum of a string token is a 32-bit offset into the string table, where the value itself
// lies.
UINT8 *StringValueOf(BOOLEAN IsPei, UINT32 Word) {
  return StringTable(IsPei) + *reinterpret_cast<UINT32 *>(DatumOf(IsPei, Word));
}

// The global number of the Ex token (Guid, ExTokenNumber) in one database, or 0.
UINTN FindExToken(BOOLEAN IsPei, const EFI_GUID *Guid, UINTN ExTokenNumber, BOOLEAN AssertFound) {
  const auto &Header = *reinterpret_cast<PCD_DATABASE_HEADER *>(DatabaseBytes(IsPei));
  const auto *Match = static_cast<const EFI_GUID *>(
      ScanGuidInBuffer(GuidTable(IsPei), UINTN(Header.GuidCount) * sizeof(EFI_GUID), Guid));
  // The earlier phase's database may simply lack this token space, so its lookup passes FALSE; the
  // driver's own database is the last place to look.
  if (AssertFound) {
    ASSERT_TEXT(Match != nullptr, "MatchGuid != ((void *) 0)");
  }
  if (Match == nullptr) {
    return 0;
  }
  UINTN SpaceIndex = UINTN(Match - GuidTable(IsPei));
  const PCD_EX_MAP_ENTRY *ExMap = ExMapTable(IsPei);
  for (UINTN Index = 0; Index < Header.ExTokenCount; Index++) {
    // Ex numbers are matched within their token space: number 5 may exist in two spaces, and only
    // the space index, the GUID's position in the table, tells them apart.
    if (ExMap[Index].ExTokenNumber == ExTokenNumber && ExMap[Index].TokenSpaceIndex == SpaceIndex) {
      return ExMap[Index].TokenNumber;
    }
  }
  return 0;
}

// Writes to the place that the token's kind dictates. The caller holds the database lock and has
// already checked the size with SizeFits.
EFI_STATUS StoreValue(BOOLEAN IsPei, UINTN TokenNumber, UINT32 Word, const VOID *Data, UINTN *Size, BOOLEAN PtrType) {
  switch (PcdTokenKind(Word)) {
    case PCD_TYPE_DATA:
      if (PtrType) {
        // Records the new length before the bytes are copied, so a refused size leaves the old
        // value intact.
        if (!WriteBufferTokenSize(TokenNumber - 1, Size)) {
          return EFI_INVALID_PARAMETER;
        }
      } else if (*Size != 1 && *Size != 2 && *Size != 4 && *Size != 8) {
        ASSERT_NEVER();
        return EFI_NOT_FOUND;
      }
      CopyMem(DatumOf(IsPei, Word), Data, *Size);
      return EFI_SUCCESS;
    case PCD_TYPE_STRING:
      // Done without asking PtrType, since a value in the string table has a size entry that must
      // follow its length.
      if (!WriteBufferTokenSize(TokenNumber - 1, Size)) {
        return EFI_INVALID_PARAMETER;
      }
      CopyMem(StringValueOf(IsPei, Word), Data, *Size);
      return EFI_SUCCESS;
    case PCD_TYPE_HII:
    case PCD_TYPE_HII | PCD_TYPE_STRING:
      if (PtrType && !WriteBufferTokenSize(TokenNumber - 1, Size)) {
        return EFI_INVALID_PARAMETER;
      }
      // The set goes to the variable and leaves the default in the database alone; the next get
      // copies the new bytes over it.
      return WriteHiiTokenValue(IsPei, Word, Data, *Size);
    case PCD_TYPE_VPD:
      ASSERT_NEVER();
      return EFI_INVALID_PARAMETER;
    default:
      ASSERT_NEVER();
      return EFI_NOT_FOUND;
  }
}

// The size check of a set: FALSE answers EFI_INVALID_PARAMETER, with a buffer's maximum in *Size.
BOOLEAN SizeFits(UINTN TokenNumber, UINTN *Size, BOOLEAN PtrType) {
  if (!PtrType) {
    // A typed set must match exactly: a UINT32 set on a two-byte token compares 4 with 2 and is
    // refused.
    return *Size == DxePcdGetSize(TokenNumber);
  }
  if (PcdDatumType(LookupLocalTokenWord(IsPeiToken(TokenNumber), TokenNumber)) != PCD_DATUM_TYPE_POINTER) {
    ASSERT_NEVER();  // a buffer set on a token of fixed size
    return FALSE;
  }
  UINTN MaxSize = 0;
  ReadBufferTokenSize(TokenNumber - 1, &MaxSize);
  // A shorter buffer is fine, as the current size is kept apart from the maximum. Offering 40
  // bytes to a token of at most 32 fails and hands back 32.
  if (*Size > MaxSize) {
    *Size = MaxSize;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// Searches the earlier phase's database first, so its token wins if both hold the pair, and skips
// it when it has no tokens. The result is 0 when neither has the pair, and callers must check for
// that where assertions are compiled out.
UINTN MapExToken(IN CONST EFI_GUID *Guid, IN UINTN ExTokenNumber) {
  if (PeiTokenCount != 0) {
    UINTN TokenNumber = FindExToken(TRUE, Guid, ExTokenNumber, FALSE);
    if (TokenNumber != 0) {
      return TokenNumber;
    }
  }
  UINTN TokenNumber = FindExToken(FALSE, Guid, ExTokenNumber, TRUE);
  ASSERT(TokenNumber != 0);
  return TokenNumber;
}

VOID *ReadTokenValue(IN UINTN TokenNumber, IN UINTN GetSize) {
  // Held to the end of the function, including the variable read, which rewrites the default
  // inside the database.
  TplLockGuard Guard(mPcdDatabaseLock);
  ASSERT(TokenNumber > 0);
  ASSERT_TEXT(IsValidToken(TokenNumber), "TokenNumber + 1 < mPcdTotalTokenCount + 1");
  if (!IsValidToken(TokenNumber)) {
    return nullptr;
  }
  // A typed getter must read the token's own size; a wrong one would read past the datum.
  BOOLEAN SizeMatches = GetSize == 0 || GetSize == DxePcdGetSize(TokenNumber);
  ASSERT_TEXT(SizeMatches, "(GetSize == DxePcdGetSize (TokenNumber + 1)) || (GetSize == 0)");
  if (!SizeMatches) {
    return nullptr;
  }
  BOOLEAN IsPei = IsPeiToken(TokenNumber);
  UINT32 Word = LookupLocalTokenWord(IsPei, TokenNumber);
  switch (PcdTokenKind(Word)) {
    case PCD_TYPE_DATA:
      return DatumOf(IsPei, Word);
    case PCD_TYPE_STRING:
      return StringValueOf(IsPei, Word);
    case PCD_TYPE_HII:
    case PCD_TYPE_HII | PCD_TYPE_STRING:
      return ReadHiiTokenValue(IsPei, TokenNumber, Word, GetSize);
    default:
      // VPD tokens are refused at load: this build has no VPD region.
      ASSERT_NEVER();
      return nullptr;
  }
}

VOID *ReadExTokenValue(IN CONST EFI_GUID *Guid, IN UINTN ExTokenNumber, IN UINTN GetSize) {
  return ReadTokenValue(MapExToken(Guid, ExTokenNumber), GetSize);
}

EFI_STATUS WriteTokenValue(IN UINTN TokenNumber, IN CONST VOID *Data, IN OUT UINTN *Size, IN BOOLEAN PtrType) {
  ASSERT_TEXT(IsValidToken(TokenNumber), "TokenNumber + 1 < mPcdTotalTokenCount + 1");
  if (!IsValidToken(TokenNumber)) {
    return EFI_INVALID_PARAMETER;
  }
  if (!SizeFits(TokenNumber, Size, PtrType)) {
    return EFI_INVALID_PARAMETER;
  }
  // Ex tokens are left out here because WriteExTokenValue has already announced them under their
  // GUID and Ex number; otherwise subscribers would hear of one set twice.
  if (IsPlainToken(TokenNumber)) {
    NotifyTokenSet(0, nullptr, TokenNumber, Data, *Size);
  }
  // Taken only after the notification, so subscribers run without this function holding the
  // database lock and can themselves use the service.
  TplLockGuard Guard(mPcdDatabaseLock);
  BOOLEAN IsPei = IsPeiToken(TokenNumber);
  return StoreValue(IsPei, TokenNumber, LookupLocalTokenWord(IsPei, TokenNumber), Data, Size, PtrType);
}

EFI_STATUS WriteExTokenValue(IN UINTN ExTokenNumber, IN CONST EFI_GUID *Guid, IN CONST VOID *Data, IN OUT UINTN *Size,
                             IN BOOLEAN PtrType) {
  UINTN TokenNumber = MapExToken(Guid, ExTokenNumber);
  if (!IsValidToken(TokenNumber)) {
    return EFI_INVALID_PARAMETER;
  }
  // Subscribers hear of a set only once its size is known to fit, as on the plain path.
  UINTN Checked = *Size;
  if (!SizeFits(TokenNumber, &Checked, PtrType)) {
    *Size = Checked;
    return EFI_INVALID_PARAMETER;
  }
  // Subscribers are called before the value is stored, so a get from within a callback still finds
  // the old one; the new bytes come as an argument.
  NotifyTokenSet(ExTokenNumber, Guid, TokenNumber, Data, *Size);
  return WriteTokenValue(TokenNumber, Data, Size, PtrType);
}
