// The fill routine behind SetMem, SetMem16 and memset.
#include <Library/BaseMemoryLib.h>

#include "MemLibBlocks.h"

VOID *EFIAPI InternalMemSetMem(OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value) {
  MemLib::FillBytes<MemLib::Block16>(static_cast<UINT8 *>(Buffer), Length,
                                     MemLib::MakeFillPattern(Value * 0x0101010101010101ULL));
  return Buffer;
}

VOID *EFIAPI InternalMemSetMem16(OUT VOID *Buffer, IN UINTN Count, IN UINT16 Value) {
  MemLib::FillBytes<MemLib::Block16>(static_cast<UINT8 *>(Buffer), Count * sizeof(UINT16),
                                     MemLib::MakeFillPattern(Value * 0x0001000100010001ULL));
  return Buffer;
}
