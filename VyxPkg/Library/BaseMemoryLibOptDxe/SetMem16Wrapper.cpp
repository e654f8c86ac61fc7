#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

VOID *EFIAPI SetMem16(OUT VOID *Buffer, IN UINTN Length, IN UINT16 Value) {
  if (Length == 0) {
    return Buffer;
  }
  ASSERT_NOT_NULL(Buffer);
  ASSERT((Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)Buffer));
  ASSERT_TEXT((((UINTN)Buffer) & (sizeof(Value) - 1)) == 0, "(((UINTN)Buffer) & (sizeof (Value) - 1)) == 0");
  ASSERT_TEXT((Length & (sizeof(Value) - 1)) == 0, "(Length & (sizeof (Value) - 1)) == 0");
  return InternalMemSetMem16(Buffer, Length / sizeof(Value), Value);
}
