/*
 * Builds SCSI command blocks and decodes the two READ CAPACITY answers, without keeping any state.
 * Each builder first calls Begin, which clears the whole block and sets operation and length, and
 * then fills in just the fields that are not zero; a field written before Begin would be lost.
 * Multi-byte fields are big-endian and go through PutBig and GetBig.
 */
#include "ScsiCommand.h"

#include <Library/BaseMemoryLib.h>

namespace {

VOID Begin(SCSI_CDB *Cdb, UINT8 Operation, UINT8 Length) {
  ZeroMem(Cdb, sizeof(*Cdb));
  Cdb->Bytes[0] = Operation;
  Cdb->Length = Length;
}

VOID PutBig(UINT8 *Bytes, UINT64 Value, UINT32 Size) {
  for (UINT32 Index = 0; Index < Size; Index++) {
    // The lowest byte goes last: 0x1234 with Size 2 stores 0x34 in byte 1, then 0x12 in byte 0.
    // Bits above Size bytes are dropped silently.
    Bytes[Size - 1 - Index] = static_cast<UINT8>(Value >> (8 * Index));
  }
}

UINT64 GetBig(const UINT8 *Bytes, UINT32 Size) {
  UINT64 Value = 0;
  for (UINT32 Index = 0; Index < Size; Index++) {
    Value = Value << 8 | Bytes[Index];
  }
  return Value;
}

BOOLEAN PowerOfTwo(UINT32 Value) {
  return Value != 0 && (Value & (Value - 1)) == 0;
}

}  // namespace

VOID ScsiCdbTestUnitReady(OUT SCSI_CDB *Cdb) {
  Begin(Cdb, SCSI_OP_TEST_UNIT_READY, 6);
}

VOID ScsiCdbInquiry(OUT SCSI_CDB *Cdb, IN UINT8 AllocationLength) {
  Begin(Cdb, SCSI_OP_INQUIRY, 6);
  Cdb->Bytes[4] = AllocationLength;
}

VOID ScsiCdbReadCapacity10(OUT SCSI_CDB *Cdb) {
  Begin(Cdb, SCSI_OP_READ_CAPACITY10, 10);
}

VOID ScsiCdbReadCapacity16(OUT SCSI_CDB *Cdb) {
  Begin(Cdb, SCSI_OP_SERVICE_ACTION_IN16, 16);
  Cdb->Bytes[1] = SCSI_SA_READ_CAPACITY16;
  PutBig(Cdb->Bytes + 10, SCSI_CAPACITY16_LENGTH, 4);
}

VOID ScsiCdbModeSense6(OUT SCSI_CDB *Cdb, IN UINT8 AllocationLength) {
  Begin(Cdb, SCSI_OP_MODE_SENSE6, 6);
  Cdb->Bytes[1] = 0x08;  // no block descriptors
  Cdb->Bytes[2] = 0x3f;  // all pages
  Cdb->Bytes[4] = AllocationLength;
}

VOID ScsiCdbSynchronizeCache10(OUT SCSI_CDB *Cdb) {
  Begin(Cdb, SCSI_OP_SYNCHRONIZE_CACHE10, 10);  // LBA 0 and no count: the whole medium
}

VOID ScsiCdbTransfer(OUT SCSI_CDB *Cdb, IN BOOLEAN Write, IN EFI_LBA Lba, IN UINT32 Blocks) {
  // The last block touched decides the form: 16 blocks at 0xfffffff0 end at 0xffffffff and take 10
  // bytes, 17 blocks take 16. Blocks must be at least 1.
  if (Lba + Blocks - 1 <= 0xffffffffULL) {
    Begin(Cdb, Write ? SCSI_OP_WRITE10 : SCSI_OP_READ10, 10);
    PutBig(Cdb->Bytes + 2, Lba, 4);
    // The count field has two bytes here, hence the limit SCSI_MAX_BLOCKS_PER_COMMAND.
    PutBig(Cdb->Bytes + 7, Blocks, 2);
    return;
  }
  Begin(Cdb, Write ? SCSI_OP_WRITE16 : SCSI_OP_READ16, 16);
  PutBig(Cdb->Bytes + 2, Lba, 8);
  PutBig(Cdb->Bytes + 10, Blocks, 4);
}

// Block sizes outside 512 bytes to 64 KiB, or not a power of two, are refused: no disk this firmware
// can read has them, and the transfers are sized by them.
BOOLEAN ScsiParseCapacity10(IN CONST UINT8 *Data, IN UINT32 Length, OUT SCSI_CAPACITY *Capacity) {
  if (Length < SCSI_CAPACITY10_LENGTH) {
    return FALSE;
  }
  // A last block of 0xffffffff is not refused here; the caller has to compare it with
  // SCSI_CAPACITY10_TOO_LARGE.
  Capacity->LastBlock = GetBig(Data, 4);
  Capacity->BlockSize = static_cast<UINT32>(GetBig(Data + 4, 4));
  Capacity->LogicalBlocksPerPhysicalBlock = 1;
  Capacity->LowestAlignedLba = 0;
  return PowerOfTwo(Capacity->BlockSize) && Capacity->BlockSize >= 512 && Capacity->BlockSize <= 65536;
}

BOOLEAN ScsiParseCapacity16(IN CONST UINT8 *Data, IN UINT32 Length, OUT SCSI_CAPACITY *Capacity) {
  if (Length < 14) {
    return FALSE;
  }
  Capacity->LastBlock = GetBig(Data, 8);
  Capacity->BlockSize = static_cast<UINT32>(GetBig(Data + 8, 4));
  const UINT32 Exponent = Data[13] & 0x0f;
  // An exponent of 3 gives 8 logical blocks per physical one, for example 512-byte blocks on
  // 4096-byte sectors.
  Capacity->LogicalBlocksPerPhysicalBlock = 1u << Exponent;
  Capacity->LowestAlignedLba = Length >= 16 ? GetBig(Data + 14, 2) & 0x3fff : 0;
  // With a last block of all ones, the block count, one more, would wrap to 0.
  return Capacity->LastBlock != ~0ULL && PowerOfTwo(Capacity->BlockSize) && Capacity->BlockSize >= 512 &&
         Capacity->BlockSize <= 65536;
}
