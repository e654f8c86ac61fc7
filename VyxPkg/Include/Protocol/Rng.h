// EFI_RNG_PROTOCOL: random values from the platform's generator.
#pragma once

#include <Uefi.h>

// Fills a caller's buffer with random bytes, using an algorithm the caller names by GUID or the
// generator's default.
struct EFI_RNG_PROTOCOL;
using EFI_RNG_ALGORITHM = EFI_GUID;

using EFI_RNG_GET_INFO = EFI_STATUS(EFIAPI *)(IN EFI_RNG_PROTOCOL *This, IN OUT UINTN *RNGAlgorithmListSize,
                                              OUT EFI_RNG_ALGORITHM *RNGAlgorithmList);
using EFI_RNG_GET_RNG = EFI_STATUS(EFIAPI *)(IN EFI_RNG_PROTOCOL *This, IN EFI_RNG_ALGORITHM *RNGAlgorithm OPTIONAL,
                                             IN UINTN RNGValueLength, OUT UINT8 *RNGValue);

struct EFI_RNG_PROTOCOL {
  // With too small a list size it fails and returns the size needed, so callers ask twice.
  EFI_RNG_GET_INFO GetInfo;
  EFI_RNG_GET_RNG GetRNG;
};

inline constinit EFI_GUID gEfiRngProtocolGuid = {
    0x3152bca5, 0xeade, 0x433d, {0x86, 0x2e, 0xc0, 0x1c, 0xdc, 0x29, 0x1f, 0x44}};
