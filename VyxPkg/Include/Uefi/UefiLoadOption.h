// The byte layouts of the Boot####/Driver#### load options and the Key#### hot-key options. Both are
// unaligned in variable data: read and write them through CopyMem.
#pragma once

#include <Protocol/SimpleTextIn.h>
#include <Uefi/UefiBaseType.h>

inline constexpr UINT32 LOAD_OPTION_ACTIVE = 0x00000001;
inline constexpr UINT32 LOAD_OPTION_FORCE_RECONNECT = 0x00000002;

// What precedes the NUL-terminated description; the device path list and the optional data follow it.
#pragma pack(push, 1)
struct EFI_LOAD_OPTION_HEADER {
  UINT32 Attributes;
  UINT16 FilePathListLength;
};
#pragma pack(pop)
static_assert(sizeof(EFI_LOAD_OPTION_HEADER) == 6);

// Bits 0-7 revision, 8 shift, 9 control, 10 alt, 11 logo, 12 menu, 13 system request, 30-31 input key count.
using EFI_BOOT_KEY_DATA = UINT32;
inline constexpr UINT32 EFI_BOOT_KEY_INPUT_COUNT_SHIFT = 30;

// Followed by the input key count of EFI_INPUT_KEY records.
#pragma pack(push, 1)
struct EFI_KEY_OPTION {
  EFI_BOOT_KEY_DATA KeyData;
  UINT32 BootOptionCrc;
  UINT16 BootOption;
};
#pragma pack(pop)
static_assert(sizeof(EFI_KEY_OPTION) == 10);
static_assert(sizeof(EFI_INPUT_KEY) == 4);
