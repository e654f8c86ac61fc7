// The fill routine behind SetMem, SetMem16 and memset.
#include "MemLibBlocks.h"
#include "MemLibLongRoutines.h"

VOID *MemLib::LongFill(VOID *Buffer, UINTN Length, UINT64 Word) {
  __builtin_assume(Length > ShortFillLimit);
  FillBytes<Block16>(static_cast<UINT8 *>(Buffer), Length, MakeFillPattern(Word));
  return Buffer;
}
