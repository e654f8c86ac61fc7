// The front page: the banner, the language selector, the form sets that ask to be listed, Continue and Reset.
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

// Shows the front page through the form browser until the user leaves it.
VOID RunFrontPage();

// The banner strings of the front page package: SMBIOS facts and the test-key warning.
VOID UpdateFrontPageBanner(EFI_HII_HANDLE HiiHandle);

// The language selector's options appended to OpCodes; the index of PlatformLang among the codes, or the
// count when it is none of them.
VOID AppendLanguageSelector(EFI_HII_HANDLE HiiHandle, VOID *OpCodes);
// The language the selector shows as chosen.
UINT8 CurrentLanguageIndex();
// Makes the Index-th language code the platform language; EFI_DEVICE_ERROR when it cannot be written.
EFI_STATUS ChooseLanguage(UINT8 Index);
// Frees what the selector kept while the image ran.
VOID ReleaseLanguageSelector();
