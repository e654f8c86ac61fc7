// A string looked up by id in the requested, the platform or the package list's first language.
#include <Library/HiiLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiLib.h>
#include "HiiQuery.h"

namespace {

// "PlatformLang" as a terminated string, or NULL; the variable's data need not hold a terminator.
CHAR8 *ReadPlatformLanguage() {
  VOID *Value = nullptr;
  UINTN Size = 0;
  if (EFI_ERROR(ReadVariableToPool(u"PlatformLang", &gEfiGlobalVariableGuid, &Value, &Size)) || Value == nullptr) {
    return nullptr;
  }
  // The extra zeroed byte supplies the terminator: five bytes of "en-US" go into six. A variable
  // that already ends in NUL merely gets a second one.
  auto *Language = static_cast<CHAR8 *>(PoolAllocZero(Size + 1));
  if (Language != nullptr) {
    CopyMem(Language, Value, Size);
  }
  PoolFree(Value);
  return Language;
}

}  // namespace

// The candidates are tried in order: the requested language, the platform's, then the supported
// list itself, so its first entry is the last resort. An absent preference is passed as "" because
// a NULL would end the variable argument list early. The caller frees the result.
CHAR8 *EFIAPI HiiPickLanguage(IN CONST CHAR8 *SupportedLanguages, IN CONST CHAR8 *Language OPTIONAL) {
  CHAR8 *PlatformLanguage = ReadPlatformLanguage();
  CHAR8 *Best = PickBestLanguage(SupportedLanguages, PickRfc4646, Language != nullptr ? Language : "",
                                 PlatformLanguage != nullptr ? PlatformLanguage : "", SupportedLanguages,
                                 static_cast<CONST CHAR8 *>(nullptr));
  if (PlatformLanguage != nullptr) {
    PoolFree(PlatformLanguage);
  }
  return Best;
}

// Returns a pool string the caller frees, or NULL when the list has no languages, none could be
// picked or the text could not be read.
EFI_STRING EFIAPI HiiLookupString(IN EFI_HII_HANDLE HiiHandle, IN EFI_STRING_ID StringId,
                                  IN CONST CHAR8 *Language OPTIONAL) {
  ASSERT_NOT_NULL(HiiHandle);
  ASSERT(StringId != 0);
  CHAR8 *Supported = HiiGetLanguageList(HiiHandle);
  if (Supported == nullptr) {
    return nullptr;
  }
  CHAR8 *Best = HiiPickLanguage(Supported, Language);
  EFI_STRING String = nullptr;
  if (Best != nullptr) {
    String = ReadToPool<CHAR16>([Best, HiiHandle, StringId](CHAR16 *Text, UINTN *Size) {
      return gHiiString->GetString(gHiiString, Best, HiiHandle, StringId, Text, Size, nullptr);
    });
  }
  // Supported and Best are freed only now, as the lambda passes Best to both GetString calls.
  PoolFree(Supported);
  if (Best != nullptr) {
    PoolFree(Best);
  }
  return String;
}
