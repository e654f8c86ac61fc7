// Names that other images register for their GUIDs while the shell runs: one new string in the handle-parsing
// package (in each of its languages) and one row in the registry.
#include <Library/BaseMemoryLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiHiiServicesLib.h>

#include "GuidNameTable.h"

constinit GUID_NAME_ENTRY *mGuidNameRegistry = nullptr;
constinit UINTN mGuidNameRegistryCount = 0;

namespace {

BOOLEAN IsUefiLanguage(CONST CHAR8 *Language) {
  CONST CHAR8 Prefix[] = "x-UEFI";
  for (UINTN Index = 0; Index < sizeof(Prefix) - 1; ++Index) {
    if (Language[Index] != Prefix[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

// The new string's id, set in every language of the package except the x-UEFI ones; 0 on any failure.
EFI_STRING_ID AddNameString(CONST CHAR16 *Name) {
  EFI_HII_HANDLE Package = HandleParsingHiiHandle();
  CHAR8 *Languages = HiiGetLanguageList(Package);
  if (Languages == nullptr) {
    return 0;
  }
  EFI_STRING_ID Id = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  CHAR8 *Next = Languages;
  while (*Next != '\0' && !EFI_ERROR(Status)) {
    CHAR8 *Language = Next;
    while (*Next != '\0' && *Next != ';') {
      ++Next;
    }
    if (*Next == ';') {
      *Next++ = '\0';
    }
    if (IsUefiLanguage(Language)) {
      continue;
    }
    EFI_STRING Text = const_cast<CHAR16 *>(Name);
    Status = Id == 0 ? gHiiString->NewString(gHiiString, Package, &Id, Language, nullptr, Text, nullptr)
                     : gHiiString->SetString(gHiiString, Package, Id, Language, Text, nullptr);
  }
  PoolFree(Languages);
  return EFI_ERROR(Status) ? 0 : Id;
}

}  // namespace

EFI_STATUS EFIAPI HandleParsingRegisterGuidName(IN CONST EFI_GUID *Guid, IN CONST CHAR16 *Name) {
  HandleParsingEnsureHii();
  if (Guid == nullptr || Name == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (HandleParsingFindGuidEntry(Guid) != nullptr) {
    return EFI_ACCESS_DENIED;
  }
  const EFI_STRING_ID Id = AddNameString(Name);
  if (Id == 0) {
    return EFI_OUT_OF_RESOURCES;
  }
  auto *Grown = static_cast<GUID_NAME_ENTRY *>(PoolRealloc(mGuidNameRegistryCount * sizeof(GUID_NAME_ENTRY),
                                                           (mGuidNameRegistryCount + 1) * sizeof(GUID_NAME_ENTRY),
                                                           mGuidNameRegistry));
  if (Grown == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  mGuidNameRegistry = Grown;
  auto *Copy = static_cast<EFI_GUID *>(PoolAllocCopy(sizeof(EFI_GUID), Guid));
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  mGuidNameRegistry[mGuidNameRegistryCount++] = {Id, Copy, nullptr};
  return EFI_SUCCESS;
}
