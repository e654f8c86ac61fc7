// EFI_DECOMPRESS_PROTOCOL: expands data in the UEFI specification's compressed format.
#pragma once

#include <Uefi.h>

// Expands a compressed buffer in two steps: GetInfo reads the source and reports the two sizes
// needed, then the caller provides destination and scratch buffers of those sizes and passes them
// to Decompress.
struct EFI_DECOMPRESS_PROTOCOL;

using EFI_DECOMPRESS_GET_INFO = EFI_STATUS(EFIAPI *)(IN EFI_DECOMPRESS_PROTOCOL *This, IN VOID *Source,
                                                     IN UINT32 SourceSize, OUT UINT32 *DestinationSize,
                                                     OUT UINT32 *ScratchSize);
using EFI_DECOMPRESS_DECOMPRESS = EFI_STATUS(EFIAPI *)(IN EFI_DECOMPRESS_PROTOCOL *This, IN VOID *Source,
                                                       IN UINT32 SourceSize, IN OUT VOID *Destination,
                                                       IN UINT32 DestinationSize, IN OUT VOID *Scratch,
                                                       IN UINT32 ScratchSize);

struct EFI_DECOMPRESS_PROTOCOL {
  // Comes first in use as well as in the table, because Decompress takes buffers from its caller.
  // Sizes are UINT32, so a UINTN length must fit in 32 bits.
  EFI_DECOMPRESS_GET_INFO GetInfo;
  EFI_DECOMPRESS_DECOMPRESS Decompress;
};
static_assert(sizeof(EFI_DECOMPRESS_PROTOCOL) == 2 * sizeof(VOID *));

inline constinit EFI_GUID gEfiDecompressProtocolGuid = {
    0xd8117cfe, 0x94a6, 0x11d4, {0x9a, 0x3a, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
