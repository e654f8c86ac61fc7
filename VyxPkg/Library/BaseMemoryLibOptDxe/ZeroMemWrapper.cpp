#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

VOID *EFIAPI ZeroMem(OUT VOID *Buffer, IN UINTN Length) {
  if (Length == 0) {
    return Buffer;
  }
  ASSERT_NOT_NULL(Buffer);
  ASSERT(Length <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)Buffer + 1));
  return InternalMemZeroMem(Buffer, Length);
}
