// The languages of an HII handle's strings.
#include <Library/HiiLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiHiiServicesLib.h>
#include "HiiQuery.h"

// Gets the languages of a handle's strings by giving ReadToPool a callback that queries the string
// protocol with the buffer and size it receives.
CHAR8 *EFIAPI HiiGetLanguageList(IN EFI_HII_HANDLE HiiHandle) {
  ASSERT_NOT_NULL(HiiHandle);
  return ReadToPool<CHAR8>([HiiHandle](CHAR8 *Languages, UINTN *Size) {
    return gHiiString->GetLanguages(gHiiString, HiiHandle, Languages, Size);
  });
}
