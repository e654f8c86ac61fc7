// The file explorer's forms and strings: the listing, and the forms that name a new file or folder.
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

enum : EFI_STRING_ID {
  STR_FE_LANGUAGE = 1,
  STR_FE_BLANK = 2,
  STR_FILE_EXPLORER = 3,
  STR_NEW_FILE = 4,
  STR_NEW_FILE_HELP = 5,
  STR_NO_VOLUME_LABEL = 6,
  STR_FILE_NAME = 7,
  STR_FILE_NAME_HELP = 8,
  STR_CREATE_FILE = 9,
  STR_DISCARD_CREATE = 10,
  STR_CREATE_FOLDER = 11,
  STR_NEW_FOLDER = 12,
  STR_NEW_FOLDER_HELP = 13,
  STR_FOLDER_NAME = 14,
  STR_FOLDER_NAME_HELP = 15,
  STR_CANNOT_CREATE = 16
};

inline constexpr EFI_FORM_ID FILE_EXPLORER_FORM_ID = 0x1000, NEW_FILE_FORM_ID = 0x2000, NEW_FOLDER_FORM_ID = 0x3000;
inline constexpr UINT16 FILE_EXPLORER_LABEL_START = 0x1000, FILE_EXPLORER_LABEL_END = 0xFFFF;
// On each form that names a new entry: the name, the action that makes it and the one that leaves it be.
inline constexpr EFI_QUESTION_ID NEW_FILE_NAME = 0x2001, CREATE_FILE = 0x2002, DISCARD_FILE = 0x2003,
                                 NEW_FOLDER_NAME = 0x3001, CREATE_FOLDER = 0x3002, DISCARD_FOLDER = 0x3003;
// The references to those forms take new ids at every listing, from these on.
inline constexpr EFI_QUESTION_ID NEW_FILE_QUESTION_BASE = 0x5000, NEW_FOLDER_QUESTION_BASE = 0x6000;
// Listed entries: bit 15 set, a base that grows at every listing, the position.
inline constexpr EFI_QUESTION_ID FILE_ENTRY_BIT = 0x8000;
inline constexpr UINT16 FILE_QUESTION_BASE_STEP = 200;
// A new entry's name: 2 to 20 characters.
inline constexpr UINTN NEW_NAME_MIN = 2, NEW_NAME_MAX = 20;

const UINT8 *FileExplorerStrings();
const UINT8 *FileExplorerForms();
