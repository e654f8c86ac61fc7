// Zero fill for processors without a block-zeroing instruction: the plain fill.
#include "MemLibLongRoutines.h"

VOID *MemLib::LongZero(VOID *Buffer, UINTN Length) {
  return LongFill(Buffer, Length, 0);
}
