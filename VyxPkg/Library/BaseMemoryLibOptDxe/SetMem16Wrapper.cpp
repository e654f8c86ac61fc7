/*
 * Fills a range with a 16-bit value. An empty range returns first, because the wrap test relies on
 * Length - 1 not underflowing; OR-ing address and length then lets one test of bit 0 catch either
 * being odd.
 */
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

#include "Olm/MemLibRoutines.h"
#include "RangeChecks.h"

namespace {

[[gnu::cold, gnu::noinline]] VOID *SetMem16Reported(VOID *Buffer, UINTN Length, UINT16 Value) {
  ASSERT_NOT_NULL(Buffer);
  ASSERT((Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)Buffer));
  ASSERT_TEXT((((UINTN)Buffer) & (sizeof(Value) - 1)) == 0, "(((UINTN)Buffer) & (sizeof (Value) - 1)) == 0");
  ASSERT_TEXT((Length & (sizeof(Value) - 1)) == 0, "(Length & (sizeof (Value) - 1)) == 0");
  return InternalMemSetMem16(Buffer, Length / sizeof(Value), Value);
}

}  // namespace

VOID *EFIAPI SetMem16(OUT VOID *Buffer, IN UINTN Length, IN UINT16 Value) {
  if (Length == 0) {
    return Buffer;
  }
  // NULL is even, so the alignment test does not catch it.
  if (Buffer == nullptr || !MemLib::RangeFits(Buffer, Length) ||
      ((reinterpret_cast<UINTN>(Buffer) | Length) & 1) != 0) {
    return SetMem16Reported(Buffer, Length, Value);
  }
  // Length counts bytes but Set16 takes a count of values, so 10 bytes become 5.
  return MemLib::Set16(Buffer, Length / sizeof(Value), Value);
}
