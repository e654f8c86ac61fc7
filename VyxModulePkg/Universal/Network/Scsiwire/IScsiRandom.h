// Unpredictable bytes for CHAP challenges: the platform's EFI_RNG_PROTOCOL, else the processor's own
// generator; EFI_NOT_READY when there is neither (a guessable challenge is never made).
#pragma once

#include <Uefi.h>

EFI_STATUS IscsiFillRandom(OUT UINT8 *Buffer, IN UINTN Length);
