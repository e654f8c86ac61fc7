// EFI_FILE_INFO, the record of GetInfo/SetInfo and of directory reads.
#pragma once

#include "Uefi/UefiBaseType.h"

// Lays out a file's sizes, times and attributes ahead of a name that runs on past its one-element
// array.
struct EFI_FILE_INFO {
  UINT64 Size;
  UINT64 FileSize;
  UINT64 PhysicalSize;
  EFI_TIME CreateTime;
  EFI_TIME LastAccessTime;
  EFI_TIME ModificationTime;
  UINT64 Attribute;
  CHAR16 FileName[1];
};
// Bytes before the name: 24 + 48 + 8; sizeof also counts FileName[0] and the tail padding.
inline constexpr UINTN SIZE_OF_EFI_FILE_INFO = OFFSET_OF(EFI_FILE_INFO, FileName);
static_assert(SIZE_OF_EFI_FILE_INFO == 80);
static_assert(sizeof(EFI_FILE_INFO) == 88);

inline constinit EFI_GUID gEfiFileInfoGuid = {
    0x09576e92, 0x6d3f, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
