/*
 * Fills a range with one byte value. Empty ranges return before the wrap test, which needs Length
 * > 0; a range that would wrap goes to the reporting twin instead of the inline fill.
 */
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

#include "Olm/MemLibRoutines.h"
#include "RangeChecks.h"

namespace {

[[gnu::cold, gnu::noinline]] VOID *SetMemReported(VOID *Buffer, UINTN Length, UINT8 Value) {
  ASSERT((Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)Buffer));
  return InternalMemSetMem(Buffer, Length, Value);
}

}  // namespace

VOID *EFIAPI SetMem(OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value) {
  if (Length == 0) {
    return Buffer;
  }
  if (!MemLib::RangeFits(Buffer, Length)) {
    return SetMemReported(Buffer, Length, Value);
  }
  return MemLib::Set(Buffer, Length, Value);
}
