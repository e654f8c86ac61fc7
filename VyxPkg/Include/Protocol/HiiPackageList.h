// EFI_HII_PACKAGE_LIST_PROTOCOL: the package list an image carries, installed on its image handle.
#pragma once

#include "Uefi/UefiInternalFormRepresentation.h"

using EFI_HII_PACKAGE_LIST_PROTOCOL = EFI_HII_PACKAGE_LIST_HEADER *;

inline constinit EFI_GUID gEfiHiiPackageListProtocolGuid = {
    0x6a1ee763, 0xd47a, 0x43b4, {0xaa, 0xbe, 0xef, 0x1d, 0xe2, 0xab, 0x56, 0xfc}};
