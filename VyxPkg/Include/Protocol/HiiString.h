// EFI_HII_STRING_PROTOCOL: strings of the HII database by package list, id and language.
#pragma once

#include "Protocol/HiiFont.h"

// Adds, reads and replaces strings inside package lists already held by the HII database. A string
// is found by package list handle, string id and language together, so one id stands for the same
// text in several languages. NewString assigns the id that GetString and SetString then take.
// Language codes are ASCII, while the strings themselves are CHAR16.
struct EFI_HII_STRING_PROTOCOL;

using EFI_HII_NEW_STRING = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_STRING_PROTOCOL *This, IN EFI_HII_HANDLE PackageList,
                                                OUT EFI_STRING_ID *StringId, IN CONST CHAR8 *Language,
                                                IN CONST CHAR16 *LanguageName OPTIONAL, IN CONST EFI_STRING String,
                                                IN CONST EFI_FONT_INFO *StringFontInfo OPTIONAL);
using EFI_HII_GET_STRING = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_STRING_PROTOCOL *This, IN CONST CHAR8 *Language,
                                                IN EFI_HII_HANDLE PackageList, IN EFI_STRING_ID StringId,
                                                OUT EFI_STRING String, IN OUT UINTN *StringSize,
                                                OUT EFI_FONT_INFO **StringFontInfo OPTIONAL);
using EFI_HII_SET_STRING = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_STRING_PROTOCOL *This, IN EFI_HII_HANDLE PackageList,
                                                IN EFI_STRING_ID StringId, IN CONST CHAR8 *Language,
                                                IN CONST EFI_STRING String,
                                                IN CONST EFI_FONT_INFO *StringFontInfo OPTIONAL);
using EFI_HII_GET_LANGUAGES = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_STRING_PROTOCOL *This,
                                                   IN EFI_HII_HANDLE PackageList, IN OUT CHAR8 *Languages,
                                                   IN OUT UINTN *LanguagesSize);
using EFI_HII_GET_2ND_LANGUAGES = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_STRING_PROTOCOL *This,
                                                       IN EFI_HII_HANDLE PackageList, IN CONST CHAR8 *PrimaryLanguage,
                                                       IN OUT CHAR8 *SecondaryLanguages,
                                                       IN OUT UINTN *SecondaryLanguagesSize);

struct EFI_HII_STRING_PROTOCOL {
  EFI_HII_NEW_STRING NewString;
  // StringSize is in bytes and includes the terminator: "Setup" needs (5 + 1) * 2 = 12. If it is
  // too small, the call returns EFI_BUFFER_TOO_SMALL and the size needed, so a first call with
  // size 0 can measure the string.
  EFI_HII_GET_STRING GetString;
  EFI_HII_SET_STRING SetString;
  // Returns one ASCII string with the codes separated by semicolons; LanguagesSize counts bytes,
  // terminator included.
  EFI_HII_GET_LANGUAGES GetLanguages;
  EFI_HII_GET_2ND_LANGUAGES GetSecondaryLanguages;
};
// Five function pointers and nothing else; there is no revision field to tell versions apart.
static_assert(sizeof(EFI_HII_STRING_PROTOCOL) == 5 * sizeof(VOID *));

inline constinit EFI_GUID gEfiHiiStringProtocolGuid = {
    0x0fd96974, 0x23aa, 0x4cdc, {0xb9, 0xcb, 0x98, 0xd1, 0x77, 0x50, 0x32, 0x2a}};
