// The members of EFI_HII_STRING_PROTOCOL.
#pragma once

#include "HiiInstance.h"

namespace Hii {

// Creates the package for Language if the list has none; LanguageName may be NULL and is used only
// in that case. *StringId is written only on success.
EFI_STATUS EFIAPI NewString(IN CONST EFI_HII_STRING_PROTOCOL *This, IN EFI_HII_HANDLE PackageList,
                            OUT EFI_STRING_ID *StringId, IN CONST CHAR8 *Language, IN CONST CHAR16 *LanguageName,
                            IN CONST EFI_STRING String, IN CONST EFI_FONT_INFO *StringFontInfo);
// StringSize is in bytes. StringFontInfo may be NULL; otherwise it receives NULL for a string
// without a font.
EFI_STATUS EFIAPI GetString(IN CONST EFI_HII_STRING_PROTOCOL *This, IN CONST CHAR8 *Language,
                            IN EFI_HII_HANDLE PackageList, IN EFI_STRING_ID StringId, OUT EFI_STRING String,
                            IN OUT UINTN *StringSize, OUT EFI_FONT_INFO **StringFontInfo);
// Changes text only in a language the list already has, and refuses any font information.
EFI_STATUS EFIAPI SetString(IN CONST EFI_HII_STRING_PROTOCOL *This, IN EFI_HII_HANDLE PackageList,
                            IN EFI_STRING_ID StringId, IN CONST CHAR8 *Language, IN CONST EFI_STRING String,
                            IN CONST EFI_FONT_INFO *StringFontInfo);
// Lists each package's primary language, separated by ';'.
EFI_STATUS EFIAPI GetLanguages(IN CONST EFI_HII_STRING_PROTOCOL *This, IN EFI_HII_HANDLE PackageList,
                               IN OUT CHAR8 *Languages, IN OUT UINTN *LanguagesSize);
// PrimaryLanguage must match a package of the list, otherwise the result is EFI_INVALID_LANGUAGE.
EFI_STATUS EFIAPI GetSecondaryLanguages(IN CONST EFI_HII_STRING_PROTOCOL *This, IN EFI_HII_HANDLE PackageList,
                                        IN CONST CHAR8 *PrimaryLanguage, IN OUT CHAR8 *SecondaryLanguages,
                                        IN OUT UINTN *SecondaryLanguagesSize);

}  // namespace Hii
