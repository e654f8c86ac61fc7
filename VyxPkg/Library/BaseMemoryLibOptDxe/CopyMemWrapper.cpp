/*
 * Screens the ranges of a memory copy before MemLib::Copy does the work. A range that fails
 * RangeFits takes a cold path, which asserts and, if execution continues, still copies.
 */
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

#include "Olm/MemLibRoutines.h"
#include "RangeChecks.h"

namespace {

[[gnu::cold, gnu::noinline]] VOID *CopyMemReported(VOID *DestinationBuffer, CONST VOID *SourceBuffer, UINTN Length) {
  // A range may end exactly at the top address: 16 bytes from 0xFFFFFFFFFFFFFFF0 give 15 <= 15.
  ASSERT((Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)DestinationBuffer));
  ASSERT((Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)SourceBuffer));
  return InternalMemCopyMem(DestinationBuffer, SourceBuffer, Length);
}

}  // namespace

VOID *EFIAPI CopyMem(OUT VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length) {
  if (Length == 0 || DestinationBuffer == SourceBuffer) {
    return DestinationBuffer;
  }
  if (!MemLib::RangeFits(DestinationBuffer, Length) || !MemLib::RangeFits(SourceBuffer, Length)) {
    return CopyMemReported(DestinationBuffer, SourceBuffer, Length);
  }
  return MemLib::Copy(DestinationBuffer, SourceBuffer, Length);
}
