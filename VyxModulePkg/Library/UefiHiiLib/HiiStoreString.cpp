// One text into a string id in every language of a package list, or into a new id.
#include <Library/BaseLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiHiiServicesLib.h>

namespace {

// Languages whose tags begin so are for machines, not people: they keep their own texts.
bool IsMachineLanguage(CONST CHAR8 *Language) {
  return AsciiStrnCompare(Language, "x-UEFI", 6) == 0;
}

}  // namespace

EFI_STRING_ID EFIAPI HiiStoreString(IN EFI_HII_HANDLE HiiHandle, IN EFI_STRING_ID StringId,
                                    IN CONST EFI_STRING String) {
  if (HiiHandle == nullptr || String == nullptr) {
    return 0;
  }
  CHAR8 *Languages = HiiGetLanguageList(HiiHandle);
  if (Languages == nullptr) {
    return 0;
  }
  EFI_STRING_ID Result = StringId;
  bool Written = false;
  bool Failed = false;
  for (CHAR8 *Language = Languages; *Language != '\0' && !Failed;) {
    CHAR8 *End = Language;
    while (*End != '\0' && *End != ';') {
      ++End;
    }
    const bool Last = *End == '\0';
    *End = '\0';
    if (!IsMachineLanguage(Language)) {
      const EFI_STATUS Status =
          Result == 0 ? gHiiString->NewString(gHiiString, HiiHandle, &Result, Language, nullptr, String, nullptr)
                      : gHiiString->SetString(gHiiString, HiiHandle, Result, Language, String, nullptr);
      Failed = EFI_ERROR(Status);
      Written = !Failed;
    }
    Language = Last ? End : End + 1;
  }
  PoolFree(Languages);
  return Written ? Result : 0;
}
