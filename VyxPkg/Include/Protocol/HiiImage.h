// EFI_HII_IMAGE_PROTOCOL: only located here, so its members are not written out.
#pragma once

#include <Uefi.h>

struct EFI_HII_IMAGE_PROTOCOL;

inline constinit EFI_GUID gEfiHiiImageProtocolGuid = {
    0x31a6406a, 0x6bdf, 0x4e46, {0xb2, 0xa2, 0xeb, 0xaa, 0x89, 0xc4, 0x09, 0x20}};
