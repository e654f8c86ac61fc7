// The encoder of the UEFI specification's compressed format, the engine of eficompress.
#pragma once

#include <Uefi.h>

// Compresses SrcSize bytes into Dst (NULL with *DstSize 0 asks for the size). EFI_SUCCESS with *DstSize the
// bytes written; EFI_BUFFER_TOO_SMALL with *DstSize the size needed, nothing stored past the size given;
// EFI_OUT_OF_RESOURCES when the work areas cannot be had; EFI_INVALID_PARAMETER for 4 GiB or more, which the
// format's 32-bit sizes cannot describe.
EFI_STATUS CompressBuffer(IN CONST UINT8 *Src, IN UINT64 SrcSize, IN UINT8 *Dst OPTIONAL, IN OUT UINT64 *DstSize);
