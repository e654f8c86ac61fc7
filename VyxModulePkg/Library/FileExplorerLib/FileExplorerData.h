// The file explorer's form and strings.
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

enum : EFI_STRING_ID { STR_FE_LANGUAGE = 1, STR_FE_BLANK, STR_FILE_EXPLORER, STR_NO_VOLUME_LABEL };

inline constexpr EFI_FORM_ID FILE_EXPLORER_FORM_ID = 0x1000;
inline constexpr UINT16 FILE_EXPLORER_LABEL_START = 0x1000, FILE_EXPLORER_LABEL_END = 0xFFFF;
// Listed entries: bit 15 set, a base that grows at every listing, the position.
inline constexpr EFI_QUESTION_ID FILE_ENTRY_BIT = 0x8000;
inline constexpr UINT16 FILE_QUESTION_BASE_STEP = 200;

const UINT8 *FileExplorerStrings();
const UINT8 *FileExplorerForms();
