/*
 * Screens the arguments of a memory compare. Sound ranges go straight to MemLib::Compare; a null
 * pointer or a range that fails RangeFits goes to a cold, separate function that asserts, then
 * compares if the assertions let it continue.
 */
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

#include "Olm/MemLibRoutines.h"
#include "RangeChecks.h"

namespace {

[[gnu::cold, gnu::noinline]] INTN CompareMemReported(CONST VOID *DestinationBuffer, CONST VOID *SourceBuffer,
                                                     UINTN Length) {
  ASSERT_NOT_NULL(DestinationBuffer);
  ASSERT_NOT_NULL(SourceBuffer);
  // Length - 1 is the offset of the last byte; CompareMem has already returned for zero, which
  // would wrap here.
  ASSERT((Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)DestinationBuffer));
  ASSERT((Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)SourceBuffer));
  return InternalMemCompareMem(DestinationBuffer, SourceBuffer, Length);
}

}  // namespace

INTN EFIAPI CompareMem(IN CONST VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length) {
  if (Length == 0 || DestinationBuffer == SourceBuffer) {
    return 0;
  }
  if (DestinationBuffer == nullptr || SourceBuffer == nullptr || !MemLib::RangeFits(DestinationBuffer, Length) ||
      !MemLib::RangeFits(SourceBuffer, Length)) {
    return CompareMemReported(DestinationBuffer, SourceBuffer, Length);
  }
  return MemLib::Compare(DestinationBuffer, SourceBuffer, Length);
}
