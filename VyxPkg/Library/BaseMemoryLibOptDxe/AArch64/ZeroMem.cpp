// Zero fill on AArch64: whole cache blocks are cleared with DC ZVA when the processor allows it
// and the fill is long enough to hold a block and the 64-byte tail.
#include "../Olm/MemLibBlocks.h"
#include "BlockZeroSize.h"
#include "../Olm/MemLibLongRoutines.h"

namespace {

constexpr UINTN MinimumBlockZeroLength = 256;

}  // namespace

VOID *MemLib::LongZero(VOID *Buffer, UINTN Length) {
  auto *Start = static_cast<UINT8 *>(Buffer);
  const MemLib::FillPattern Zero = MemLib::MakeFillPattern(0);
  const UINTN BlockSize = Length >= MinimumBlockZeroLength ? InternalMemBlockZeroSize() : 0;
  if (BlockSize == 0 || Length < BlockSize + 64) {
    MemLib::FillBytes<MemLib::Block16>(Start, Length, Zero);
    return Buffer;
  }
  // The unaligned head with plain stores, whole blocks with DC ZVA, the rest with 64-byte stores.
  UINT8 *const End = Start + Length;
  UINT8 *Block = reinterpret_cast<UINT8 *>((reinterpret_cast<UINTN>(Start) + BlockSize - 1) & ~(BlockSize - 1));
  MemLib::FillBytes<MemLib::Block16>(Start, static_cast<UINTN>(Block - Start), Zero);
  while (static_cast<UINTN>(End - Block) >= BlockSize + 64) {
    __asm__ volatile("dc zva, %0" : : "r"(Block) : "memory");
    Block += BlockSize;
  }
  MemLib::FillBytes<MemLib::Block16>(Block, static_cast<UINTN>(End - Block), Zero);
  return Buffer;
}
