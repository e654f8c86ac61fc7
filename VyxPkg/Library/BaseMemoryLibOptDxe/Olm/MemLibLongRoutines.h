// The long routines of the images' variants: one width, each its own function, for ranges longer
// than the short paths of MemLibRoutines.h, which the caller takes itself.
#pragma once

#include <Uefi.h>

namespace MemLib {

VOID *LongCopy(VOID *Destination, const VOID *Source, UINTN Length);
INTN LongCompare(const VOID *Destination, const VOID *Source, UINTN Length);
VOID *LongFill(VOID *Buffer, UINTN Length, UINT64 Word);
VOID *LongZero(VOID *Buffer, UINTN Length);

}  // namespace MemLib
