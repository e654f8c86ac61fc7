// EFI_FILE_SYSTEM_INFO and EFI_FILE_SYSTEM_VOLUME_LABEL.
#pragma once

#include "Uefi/UefiBaseType.h"

// Describes a volume in fixed fields ahead of a variable-length label, which also has a record and
// GUID of its own.
struct EFI_FILE_SYSTEM_INFO {
  UINT64 Size;
  BOOLEAN ReadOnly;
  UINT64 VolumeSize;
  UINT64 FreeSpace;
  UINT32 BlockSize;
  CHAR16 VolumeLabel[1];
};
// Seven padding bytes follow ReadOnly, so VolumeSize starts at 16 and the label at 36; sizeof
// would give 40.
inline constexpr UINTN SIZE_OF_EFI_FILE_SYSTEM_INFO = OFFSET_OF(EFI_FILE_SYSTEM_INFO, VolumeLabel);
static_assert(SIZE_OF_EFI_FILE_SYSTEM_INFO == 36);

struct EFI_FILE_SYSTEM_VOLUME_LABEL {
  CHAR16 VolumeLabel[1];
};

inline constinit EFI_GUID gEfiFileSystemInfoGuid = {
    0x09576e93, 0x6d3f, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
inline constinit EFI_GUID gEfiFileSystemVolumeLabelInfoIdGuid = {
    0xdb47d7d3, 0xfe81, 0x11d3, {0x9a, 0x35, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
