// Boot-services pool buffers. Whoever receives a buffer frees it with PoolFree.
#pragma once

#include <Uefi.h>

VOID *EFIAPI PoolAllocBootData(IN UINTN AllocationSize);
VOID *EFIAPI PoolAlloc(IN UINTN AllocationSize);
VOID *EFIAPI PoolAllocZero(IN UINTN AllocationSize);
VOID *EFIAPI PoolAllocCopy(IN UINTN AllocationSize, IN CONST VOID *Buffer);
// A zeroed buffer of WantedSize holding the start of CurrentBuffer, which is freed; on failure
// NULL, and CurrentBuffer stays as it was.
VOID *EFIAPI PoolRealloc(IN UINTN CurrentSize, IN UINTN WantedSize, IN VOID *CurrentBuffer OPTIONAL);
VOID EFIAPI PoolFree(IN VOID *Buffer);
