// EFI_DEBUG_SUPPORT_PROTOCOL: a processor's debug hooks (only the instruction set is read by this system yet; the
// other members keep their places).
#pragma once

#include <Uefi.h>

enum EFI_INSTRUCTION_SET_ARCHITECTURE : UINT32 {
  IsaIa32 = 0x014C,
  IsaX64 = 0x8664,
  IsaIpf = 0x0200,
  IsaEbc = 0x0EBC,
  IsaArm = 0x01C2,
  IsaAArch64 = 0xAA64,
};

struct EFI_DEBUG_SUPPORT_PROTOCOL {
  EFI_INSTRUCTION_SET_ARCHITECTURE Isa;
  VOID *GetMaximumProcessorIndex;
  VOID *RegisterPeriodicCallback;
  VOID *RegisterExceptionCallback;
  VOID *InvalidateInstructionCache;
};
static_assert(OFFSET_OF(EFI_DEBUG_SUPPORT_PROTOCOL, GetMaximumProcessorIndex) == sizeof(VOID *));

inline constinit EFI_GUID gEfiDebugSupportProtocolGuid = {
    0x2755590c, 0x6f3c, 0x42fa, {0x9e, 0xa4, 0xa3, 0xba, 0x54, 0x3c, 0xda, 0x25}};
