// Type, size and name of tokens and token spaces.
#include "Service.h"

#include <Library/BaseBufferLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

// Answers information requests from the token word, the size lookup and the name table. A request
// without a GUID takes a global token number and goes straight to FillInfo; one with a GUID is
// first translated through the Ex maps, the earlier phase's before the driver's. Token number 0
// asks about the token space itself rather than a token. Names are built in newly allocated pool
// for each request, so they do not point into the string tables.
EFI_PCD_TYPE TypeOf(UINT32 Word) {
  switch (PcdDatumType(Word)) {
    case PCD_DATUM_TYPE_POINTER:
      return EFI_PCD_TYPE_PTR;
    case PCD_DATUM_TYPE_UINT8:
      // A BOOLEAN has the same one-byte datum type as a UINT8 and differs by an extra flag in the
      // token word.
      return (Word & PCD_DATUM_TYPE_BOOLEAN) != 0 ? EFI_PCD_TYPE_BOOL : EFI_PCD_TYPE_8;
    case PCD_DATUM_TYPE_UINT16:
      return EFI_PCD_TYPE_16;
    case PCD_DATUM_TYPE_UINT32:
      return EFI_PCD_TYPE_32;
    case PCD_DATUM_TYPE_UINT64:
      return EFI_PCD_TYPE_64;
    default:
      ASSERT_NEVER();
      return EFI_PCD_TYPE_8;
  }
}

// "TokenSpace.Token" for a token, or the token space's name alone; NULL when the database has no names.
CHAR8 *NameOf(BOOLEAN IsPei, UINTN TokenNumber, BOOLEAN TokenSpaceOnly) {
  const auto &Header = *reinterpret_cast<PCD_DATABASE_HEADER *>(DatabaseBytes(IsPei));
  if (Header.NameTableOffset == 0) {
    return nullptr;
  }
  // The name table is indexed from 0 within its own database. With PeiTokenCount 10, global token
  // 11 is entry 0 of the driver's table.
  UINTN Local = TokenNumber - 1 - (IsPei ? 0 : PeiTokenCount);
  const auto &Entry = reinterpret_cast<PCD_NAME_ENTRY *>(DatabaseBytes(IsPei) + Header.NameTableOffset)[Local];
  const auto *Space = reinterpret_cast<const CHAR8 *>(StringTable(IsPei) + Entry.TokenSpaceNameOffset);
  const auto *Token = reinterpret_cast<const CHAR8 *>(StringTable(IsPei) + Entry.PcdNameOffset);
  if (TokenSpaceOnly) {
    return static_cast<CHAR8 *>(PoolAllocCopy(AsciiStrSize(Space), Space));
  }
  // Each size counts its own terminator, and one of the two pays for the dot: "Ab" and "Cde" give
  // 3 + 4 = 7 bytes, exactly "Ab.Cde" and its terminator.
  UINTN Size = AsciiStrSize(Space) + AsciiStrSize(Token);
  auto *Name = static_cast<CHAR8 *>(PoolAllocZero(Size));
  ASSERT_TEXT(Name != nullptr, "Name != ((void *) 0)");
  if (Name == nullptr) {
    return nullptr;
  }
  AsciiStrAppendBounded(Name, Size, Space);
  // The dot replaces the terminator. The string still ends after it because the buffer was zeroed,
  // and the next append relies on that.
  Name[AsciiStrLen(Name)] = '.';
  AsciiStrAppendBounded(Name, Size, Token);
  return Name;
}

VOID FillInfo(EFI_PCD_INFO *PcdInfo, BOOLEAN IsPei, UINTN TokenNumber) {
  PcdInfo->PcdType = TypeOf(LookupLocalTokenWord(IsPei, TokenNumber));
  PcdInfo->PcdSize = DxePcdGetSize(TokenNumber);
  PcdInfo->PcdName = NameOf(IsPei, TokenNumber, FALSE);
}

// Finds the Ex map entry by space and Ex number, then uses the global token number stored in it.
// EFI_NOT_FOUND leaves *PcdInfo untouched, so the caller can try the other database.
EFI_STATUS InfoInDatabase(BOOLEAN IsPei, const EFI_GUID *Guid, UINTN TokenNumber, EFI_PCD_INFO *PcdInfo) {
  const auto &Header = *reinterpret_cast<PCD_DATABASE_HEADER *>(DatabaseBytes(IsPei));
  const auto *Match = static_cast<const EFI_GUID *>(
      ScanGuidInBuffer(GuidTable(IsPei), UINTN(Header.GuidCount) * sizeof(EFI_GUID), Guid));
  if (Match == nullptr) {
    return EFI_NOT_FOUND;
  }
  UINTN Space = UINTN(Match - GuidTable(IsPei));
  const PCD_EX_MAP_ENTRY *ExMap = ExMapTable(IsPei);
  for (UINTN Index = 0; Index < Header.ExTokenCount; Index++) {
    if (ExMap[Index].TokenSpaceIndex != Space) {
      continue;
    }
    // Any token of the space will do here, as its name entry also holds the space's name; the
    // first one found is used.
    if (TokenNumber == 0) {
      *PcdInfo = {EFI_PCD_TYPE_8, 0, NameOf(IsPei, ExMap[Index].TokenNumber, TRUE)};
      return EFI_SUCCESS;
    }
    if (ExMap[Index].ExTokenNumber == TokenNumber) {
      FillInfo(PcdInfo, IsPei, ExMap[Index].TokenNumber);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

}  // namespace

EFI_STATUS EFIAPI DxeGetPcdInfoGetInfoEx(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, OUT EFI_PCD_INFO *PcdInfo) {
  ASSERT_TEXT(PcdInfo != nullptr, "PcdInfo != ((void *) 0)");
  if (PcdInfo == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TplLockGuard Guard(mPcdDatabaseLock);
  if (Guid != nullptr) {
    if (ExMapIsEmpty(TRUE) && ExMapIsEmpty(FALSE)) {
      return EFI_NOT_FOUND;
    }
    // A miss in the earlier database is final only when the driver's has no Ex tokens to search.
    if (!ExMapIsEmpty(TRUE)) {
      EFI_STATUS Status = InfoInDatabase(TRUE, Guid, TokenNumber, PcdInfo);
      if (!EFI_ERROR(Status) || ExMapIsEmpty(FALSE)) {
        return Status;
      }
    }
    return InfoInDatabase(FALSE, Guid, TokenNumber, PcdInfo);
  }
  // Ex tokens are refused without their GUID, even though their global numbers exist.
  if ((TokenNumber > PeiPlainTokenCount && TokenNumber <= PeiTokenCount) ||
      TokenNumber > PeiTokenCount + DxePlainTokenCount) {
    return EFI_NOT_FOUND;
  }
  if (TokenNumber == 0) {
    *PcdInfo = {EFI_PCD_TYPE_8, 0, nullptr};
    return EFI_SUCCESS;
  }
  FillInfo(PcdInfo, IsPeiToken(TokenNumber), TokenNumber);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DxeGetPcdInfoGetInfo(IN UINTN TokenNumber, OUT EFI_PCD_INFO *PcdInfo) {
  return DxeGetPcdInfoGetInfoEx(nullptr, TokenNumber, PcdInfo);
}
