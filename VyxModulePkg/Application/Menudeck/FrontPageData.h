// The front page's forms and the application's strings (the front page's, in four languages).
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

enum : EFI_STRING_ID {
  STR_LANGUAGE_NAME = 1,
  STR_FRONT_PAGE_TITLE,
  STR_BANNER_PRODUCT,
  STR_BANNER_PROCESSOR,
  STR_BANNER_SPEED,
  STR_BANNER_MEMORY,
  STR_BANNER_FIRMWARE,
  STR_CONTINUE,
  STR_SELECT_LANGUAGE,
  STR_LANGUAGE_HELP,
  STR_MISSING_STRING,
  STR_RESET = 13,
  STR_BANNER_LINE4_LEFT,
  STR_BANNER_LINE4_RIGHT,
  STR_BANNER_LINE5_LEFT,
  STR_BANNER_LINE5_RIGHT,
  STR_TEST_KEY_WARNING,
  STR_BLANK
};

inline constexpr EFI_FORM_ID FRONT_PAGE_FORM_ID = 0x1000;
inline constexpr UINT16 FRONT_PAGE_LABEL_START = 0x1000, FRONT_PAGE_LABEL_END = 0xFFFF;
inline constexpr EFI_QUESTION_ID FRONT_PAGE_CONTINUE = 0x1000, FRONT_PAGE_RESET = 0x1001, FRONT_PAGE_LANGUAGE = 0x1002,
                                 FRONT_PAGE_FIRST_LISTED = 0x2000;

// Length-prefixed packages for the package-list publisher.
const UINT8 *ApplicationStrings();
const UINT8 *FrontPageForms();
