#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

#include "Olm/MemLibRoutines.h"
#include "RangeChecks.h"

namespace {

[[gnu::cold, gnu::noinline]] VOID *ZeroMemReported(VOID *Buffer, UINTN Length) {
  ASSERT_NOT_NULL(Buffer);
  ASSERT(Length <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)Buffer + 1));
  return InternalMemZeroMem(Buffer, Length);
}

}  // namespace

VOID *EFIAPI ZeroMem(OUT VOID *Buffer, IN UINTN Length) {
  if (Length == 0) {
    return Buffer;
  }
  // For a non-empty range the bound is the same as the wrap test.
  if (Buffer == nullptr || !MemLib::RangeFits(Buffer, Length)) {
    return ZeroMemReported(Buffer, Length);
  }
  return MemLib::Zero(Buffer, Length);
}
