// The HOB list an earlier boot phase would leave: the hand-off information table, the GUID HOBs given,
// then the end HOB. The builder writes into the caller's 8-byte aligned buffer, so both hostfw (its own
// memory) and the complement (pool) use it.
#pragma once

#include <Pi/PiHob.h>

struct PLATFORM_GUID_HOB {
  EFI_GUID Name;
  CONST VOID *Data;
  UINTN Size;
};

// Bytes the list needs; 0 when a HOB's data does not fit its 16-bit length.
UINTN HobListSize(IN CONST PLATFORM_GUID_HOB *Hobs, IN UINTN Count);

// EFI_BUFFER_TOO_SMALL when BufferSize is below HobListSize, EFI_INVALID_PARAMETER for a buffer that is not
// 8-byte aligned or a HOB that cannot be one.
EFI_STATUS HobListBuild(OUT VOID *Buffer, IN UINTN BufferSize, IN EFI_BOOT_MODE BootMode,
                        IN CONST PLATFORM_GUID_HOB *Hobs, IN UINTN Count);
