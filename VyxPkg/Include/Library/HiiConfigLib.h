// Configuration strings of one image's buffer storage, the form browser's copy of that storage, and the
// search of form sets. The storage is bound when the image links: it defines gHiiConfigVarStoreGuid and
// gHiiConfigVarStoreName (for example BOOT_MAINTENANCE_FORMSET_GUID and u"BmmData").
#pragma once

#include <Uefi.h>
#include <Protocol/HiiDatabase.h>

extern const EFI_GUID gHiiConfigVarStoreGuid;
extern const CHAR16 gHiiConfigVarStoreName[];

// "GUID=...&NAME=...&PATH=..." for the storage and the device path of DriverHandle (an empty PATH without
// one) in a new pool string; NULL when the handle has no device path or memory runs out.
EFI_STRING EFIAPI HiiBuildConfigHeader(IN EFI_HANDLE DriverHandle OPTIONAL);
// TRUE when the GUID and NAME parts of ConfigHdr are the storage's; PATH is not compared.
BOOLEAN EFIAPI HiiConfigHeaderMatches(IN CONST CHAR16 *ConfigHdr);
// TRUE when both strings hold the same text from StartSearchString up to the first StopSearchString after it.
BOOLEAN EFIAPI HiiConfigSectionEquals(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString,
                                      IN CONST CHAR16 *StartSearchString, IN CONST CHAR16 *StopSearchString);
// With NULL, a new pool copy of the browser's current values of the storage; otherwise sends ResultsData to
// the browser and answers it. NULL without a form browser or when the browser refuses.
EFI_STRING EFIAPI HiiExchangeBrowserResults(IN CONST CHAR16 *ResultsData OPTIONAL);
// The browser's copy of the storage as a block of Size bytes, and the block sent back to it: the element
// strings go through the routing protocol's block conversions under a header of zeros.
EFI_STATUS EFIAPI HiiReadBrowserBlock(OUT VOID *Block, IN UINTN Size);
EFI_STATUS EFIAPI HiiWriteBrowserBlock(IN CONST VOID *Block, IN UINTN Size);
// Every HII handle of the database in a new pool array ended by NULL, or NULL.
EFI_HII_HANDLE *EFIAPI HiiListPackageListHandles();
// TRUE when a form set of the handle names ClassGuid among its classes (the last such form set answers).
BOOLEAN EFIAPI HiiFindFormSetByClass(IN EFI_HII_HANDLE HiiHandle, IN CONST EFI_GUID *ClassGuid,
                                     OUT EFI_STRING_ID *FormSetTitle, OUT EFI_STRING_ID *FormSetHelp,
                                     OUT EFI_GUID *FormSetGuid);
