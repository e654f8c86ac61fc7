// The host's routines in both vector widths, each its own function, apart from the code that
// chooses between them (MemLibRoutines.h) so that calls to them stay calls in tail position.
#pragma once

#include <Uefi.h>

namespace MemLib {

// For ranges longer than the short paths every width shares (ShortCopyLimit and its kin), which the
// caller takes itself.
VOID *CopyNarrow(VOID *Destination, const VOID *Source, UINTN Length);
VOID *CopyWide(VOID *Destination, const VOID *Source, UINTN Length);
INTN CompareNarrow(const VOID *Destination, const VOID *Source, UINTN Length);
INTN CompareWide(const VOID *Destination, const VOID *Source, UINTN Length);
VOID *FillNarrow(VOID *Buffer, UINTN Length, UINT64 Word);
VOID *FillWide(VOID *Buffer, UINTN Length, UINT64 Word);

}  // namespace MemLib
