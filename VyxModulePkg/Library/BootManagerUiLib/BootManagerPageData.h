// The boot manager page's forms and strings.
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

// Numbering starts at 1 because id 0 means no string in HII, and the language name comes first.
enum : EFI_STRING_ID {
  STR_BM_LANGUAGE = 1,
  STR_BOOT_MANAGER,
  STR_BOOT_MANAGER_HELP,
  STR_BOOT_MANAGER_MENU,
  STR_BOOT_MANAGER_KEYS,
  STR_ANY_KEY_CONTINUE,
  STR_BM_EMPTY
};

inline constexpr EFI_FORM_ID BOOT_MANAGER_FORM_ID = 0x1000;
// Kept apart from the option ids, which are BootOrder positions plus one.
inline constexpr EFI_QUESTION_ID BOOT_MANAGER_OPEN_QUESTION = 0x1212;
inline constexpr UINT16 BOOT_MANAGER_LABEL_START = 0x0000, BOOT_MANAGER_LABEL_END = 0x0001;

const UINT8 *BootManagerPageStrings();
const UINT8 *BootManagerPageForms();
