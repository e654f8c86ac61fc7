#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

VOID *EFIAPI SetMem(OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value) {
  if (Length == 0) {
    return Buffer;
  }
  ASSERT((Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)Buffer));
  return InternalMemSetMem(Buffer, Length, Value);
}
