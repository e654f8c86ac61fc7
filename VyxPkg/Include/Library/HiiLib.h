// Publishing HII package lists and looking strings up in the best language.
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

// Joins length-prefixed package blobs (a 32-bit total length including itself, then the package
// bytes; ended by NULL) into one package list and adds it to the HII database. NULL when there is
// nothing to publish or any step fails.
EFI_HII_HANDLE EFIAPI HiiPublishPackageList(IN CONST EFI_GUID *PackageListGuid, IN EFI_HANDLE DeviceHandle OPTIONAL,
                                            ...);
VOID EFIAPI HiiUnpublishPackageList(IN EFI_HII_HANDLE HiiHandle);

// The handle's string languages, ';'-separated, as a new pool string; NULL when they cannot be read.
CHAR8 *EFIAPI HiiGetLanguageList(IN EFI_HII_HANDLE HiiHandle);

// The best of Language, the platform language and the first of SupportedLanguages (';'-separated RFC 4646
// codes), as a new pool string; NULL when none fits.
CHAR8 *EFIAPI HiiPickLanguage(IN CONST CHAR8 *SupportedLanguages, IN CONST CHAR8 *Language OPTIONAL);

// A new pool copy of the string in the best of Language, the platform language and the package
// list's first language; NULL when the string or a matching language is missing.
EFI_STRING EFIAPI HiiLookupString(IN EFI_HII_HANDLE HiiHandle, IN EFI_STRING_ID StringId,
                                  IN CONST CHAR8 *Language OPTIONAL);

// Writes String into StringId in every language of the package list but those tagged "x-UEFI...", creating the
// id in the first of them when StringId is 0. The id, or 0 when nothing could be written; a failure part way
// leaves the languages already written as they are.
EFI_STRING_ID EFIAPI HiiStoreString(IN EFI_HII_HANDLE HiiHandle, IN EFI_STRING_ID StringId, IN CONST EFI_STRING String);
