// The acpiview string package: its messages and its help text.
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

// Numbers the acpiview strings and declares the package that contains them. Each id is paired with
// its text in kEnglish, and the GUID is passed along when the library registers the package.
enum : EFI_STRING_ID {
  STR_ACPIVIEW_LANGUAGE_NAME = 1,
  STR_ACPIVIEW_UNKNOWN_FLAG = 2,
  STR_ACPIVIEW_MISSING_ARG = 3,
  STR_ACPIVIEW_TOO_MANY = 4,
  STR_ACPIVIEW_MISSING_OPTION = 5,
  STR_ACPIVIEW_READONLY_MEDIA = 6,
  STR_GET_HELP_ACPIVIEW = 7,
};

inline constinit EFI_GUID gShellAcpiViewHiiGuid = {
    0xda8ccdf4, 0xed8f, 0x4ffc, {0xb5, 0xef, 0x2e, 0xf5, 0x5e, 0x24, 0x93, 0x2a}};

CONST UINT8 *AcpiViewStringPackages();
