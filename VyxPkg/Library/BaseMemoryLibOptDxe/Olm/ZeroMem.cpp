// Zero fill for processors without a block-zeroing instruction: the plain fill.
#include <Library/BaseMemoryLib.h>

#include "MemLibBlocks.h"

VOID *EFIAPI InternalMemZeroMem(OUT VOID *Buffer, IN UINTN Length) {
  MemLib::FillBytes<MemLib::Block16>(static_cast<UINT8 *>(Buffer), Length, MemLib::MakeFillPattern(0));
  return Buffer;
}
