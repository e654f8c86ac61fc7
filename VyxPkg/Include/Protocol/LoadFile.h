// EFI_LOAD_FILE_PROTOCOL and EFI_LOAD_FILE2_PROTOCOL: a device that hands out a file by device path.
#pragma once

#include "Protocol/DevicePath.h"

struct EFI_LOAD_FILE_PROTOCOL;

using EFI_LOAD_FILE = EFI_STATUS(EFIAPI *)(IN EFI_LOAD_FILE_PROTOCOL *This, IN EFI_DEVICE_PATH_PROTOCOL *FilePath,
                                           IN BOOLEAN BootPolicy, IN OUT UINTN *BufferSize, IN VOID *Buffer OPTIONAL);

struct EFI_LOAD_FILE_PROTOCOL {
  EFI_LOAD_FILE LoadFile;
};

// The second form has the same layout; its BootPolicy must be FALSE.
using EFI_LOAD_FILE2_PROTOCOL = EFI_LOAD_FILE_PROTOCOL;

inline constinit EFI_GUID gEfiLoadFileProtocolGuid = {
    0x56ec3091, 0x954c, 0x11d2, {0x8e, 0x3f, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
inline constinit EFI_GUID gEfiLoadFile2ProtocolGuid = {
    0x4006c0c1, 0xfcb3, 0x403e, {0x99, 0x6d, 0x4a, 0x6c, 0x87, 0x24, 0xe0, 0x6d}};
