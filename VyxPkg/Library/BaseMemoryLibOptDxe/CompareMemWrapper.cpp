#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

INTN EFIAPI CompareMem(IN CONST VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length) {
  if (Length == 0 || DestinationBuffer == SourceBuffer) {
    return 0;
  }
  ASSERT_NOT_NULL(DestinationBuffer);
  ASSERT_NOT_NULL(SourceBuffer);
  ASSERT((Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)DestinationBuffer));
  ASSERT((Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)SourceBuffer));
  return InternalMemCompareMem(DestinationBuffer, SourceBuffer, Length);
}
