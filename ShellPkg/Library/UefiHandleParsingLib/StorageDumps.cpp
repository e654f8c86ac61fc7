// What the storage protocols on a handle show: a block device's media, and a partition's kind.
#include <Library/MemoryAllocationLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/PartitionInfo.h>

#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

namespace {

// The texts of a dump's words, freed together.
template <UINTN Count>
struct DUMP_WORDS {
  CHAR16 *Text[Count] = {};

  // Goes on after a failed text, so each slot is either a string or NULL when the destructor walks
  // them. Call it once per object: a second call would overwrite pointers that were never freed.
  BOOLEAN Read(const EFI_STRING_ID (&Ids)[Count]) {
    BOOLEAN Complete = TRUE;
    for (UINTN Index = 0; Index < Count; ++Index) {
      Text[Index] = DumpText(Ids[Index]);
      Complete = Complete && Text[Index] != nullptr;
    }
    return Complete;
  }
  // Frees on every way out of a dump, after the returned text has been built from the words. A
  // copied object would free the same strings twice.
  ~DUMP_WORDS() {
    for (CHAR16 *Each : Text) {
      if (Each != nullptr) {
        PoolFree(Each);
      }
    }
  }
};

}  // namespace

CHAR16 *EFIAPI BlockIoProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  auto *BlockIo = static_cast<EFI_BLOCK_IO_PROTOCOL *>(DumpedInterface(TheHandle, &gEfiBlockIoProtocolGuid));
  if (!Verbose || BlockIo == nullptr || BlockIo->Media == nullptr) {
    return nullptr;
  }
  HandleParsingEnsureHii();
  const EFI_BLOCK_IO_MEDIA *Media = BlockIo->Media;
  // A read of nothing lets a driver notice a changed medium; its answer does not matter.
  BlockIo->ReadBlocks(BlockIo, Media->MediaId, 0, 0, nullptr);
  DUMP_WORDS<5> Words;
  // The order of the ids fixes the slots that the format call below uses: 0 and 1 go before the
  // numbers, 2 to 4 after them.
  if (!Words.Read({Media->RemovableMedia ? STR_BLOCK_REMOVABLE : STR_BLOCK_FIXED,
                   Media->MediaPresent ? STR_BLOCK_PRESENT : STR_BLOCK_NOT_PRESENT,
                   Media->LogicalPartition ? STR_BLOCK_PARTITION : STR_BLOCK_RAW,
                   Media->ReadOnly ? STR_BLOCK_READ_ONLY : STR_BLOCK_READ_WRITE,
                   Media->WriteCaching ? STR_BLOCK_CACHED : STR_BLOCK_NOT_CACHED})) {
    return nullptr;
  }
  // LastBlock is an index, hence the added one: a last block of 2047 with 512-byte blocks gives
  // 2048 * 512 = 1048576 bytes.
  const UINT64 Capacity = (Media->LastBlock + 1) * Media->BlockSize;
  return DumpFormat(STR_BLOCK_INFO, Words.Text[0], Words.Text[1], Media->MediaId, Media->BlockSize, Media->LastBlock,
                    Capacity, Words.Text[2], Words.Text[3], Words.Text[4]);
}

CHAR16 *EFIAPI PartitionInfoProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  auto *Info = static_cast<EFI_PARTITION_INFO_PROTOCOL *>(DumpedInterface(TheHandle, &gEfiPartitionInfoProtocolGuid));
  // The upper bound also keeps the type a valid index into the three entries of kTypes.
  if (!Verbose || Info == nullptr || Info->Type > PARTITION_TYPE_GPT) {
    return nullptr;
  }
  HandleParsingEnsureHii();
  constexpr EFI_STRING_ID kTypes[] = {STR_PARTITION_OTHER, STR_PARTITION_MBR, STR_PARTITION_GPT};
  DUMP_WORDS<2> Words;
  // Only a System value of exactly 1 counts as a system partition; anything else reads as No.
  if (!Words.Read({kTypes[Info->Type], Info->System == 1 ? STR_PARTITION_SYSTEM : STR_PARTITION_NOT_SYSTEM})) {
    return nullptr;
  }
  return DumpFormat(STR_PARTITION_LINES, Words.Text[0], Words.Text[1]);
}
