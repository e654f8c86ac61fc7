/*
 * Packs configuration items into one checksummed block and walks such a block again, handing its
 * items to a callback. Encoding sizes the block first, then fills the records forwards and the
 * data backwards, and writes the checksum last. Decoding verifies the checksum and record count
 * before the first callback.
 */
#include "Ip4Config2Variable.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>

UINT8 *Ip4Config2EncodeVariable(const IP4_CONFIG2_SAVED_ITEM *Items, UINT32 Count, UINTN *VariableSize) {
  UINTN Size = IP4_CONFIG2_VARIABLE_HEAD + Count * IP4_CONFIG2_RECORD_SIZE;
  for (UINT32 Index = 0; Index < Count; Index++) {
    Size += Items[Index].DataSize;
  }
  if (Size > 0xFFFF) {
    return nullptr;  // offsets are 16 bits wide
  }
  auto *Variable = static_cast<UINT8 *>(PoolAllocZero(Size));
  if (Variable == nullptr) {
    return nullptr;
  }
  UnalignedWrite16(Variable + 2, UINT16(Count));
  // For items of 4 and 8 bytes the size is 4 + 24 + 12 = 40, so their data start at 36 and 28.
  UINTN End = Size;
  for (UINT32 Index = 0; Index < Count; Index++) {
    UINT8 *Record = Variable + IP4_CONFIG2_VARIABLE_HEAD + Index * IP4_CONFIG2_RECORD_SIZE;
    End -= Items[Index].DataSize;
    UnalignedWrite16(Record, UINT16(End));
    UnalignedWrite32(Record + 4, Items[Index].DataSize);
    UnalignedWrite32(Record + 8, Items[Index].DataType);
    CopyMem(Variable + End, Items[Index].Data, Items[Index].DataSize);
  }
  // The checksum field is still zero while summed; storing the complement brings the total to
  // 0xFFFF.
  UnalignedWrite16(Variable, UINT16(~NetBlockChecksum(Variable, UINT32(Size))));
  *VariableSize = Size;
  return Variable;
}

EFI_STATUS Ip4Config2DecodeVariable(const UINT8 *Variable, UINTN VariableSize, IP4_CONFIG2_RECORD_VISIT Visit,
                                    VOID *Context) {
  if (VariableSize < IP4_CONFIG2_VARIABLE_HEAD || VariableSize > 0xFFFFFFFF ||
      NetBlockChecksum(Variable, UINT32(VariableSize)) != 0xFFFF) {
    return EFI_VOLUME_CORRUPTED;
  }
  const UINT32 Count = UnalignedRead16(Variable + 2);
  const UINTN DataStart = IP4_CONFIG2_VARIABLE_HEAD + UINTN(Count) * IP4_CONFIG2_RECORD_SIZE;
  if (DataStart > VariableSize) {
    return EFI_VOLUME_CORRUPTED;
  }
  for (UINT32 Index = 0; Index < Count; Index++) {
    const UINT8 *Record = Variable + IP4_CONFIG2_VARIABLE_HEAD + Index * IP4_CONFIG2_RECORD_SIZE;
    const UINTN Offset = UnalignedRead16(Record);
    const UINTN Size = UnalignedRead32(Record + 4);
    const UINT32 Type = UnalignedRead32(Record + 8);
    // Data must lie behind the records and inside the variable; unknown types are skipped.
    if (Type >= IP4_CONFIG2_DATA_TYPES || Offset < DataStart || Size > VariableSize - Offset) {
      continue;
    }
    // The item points into Variable, so the visitor must copy whatever should outlive that buffer.
    Visit(Context, {Type, Variable + Offset, UINT32(Size)});
  }
  return EFI_SUCCESS;
}
