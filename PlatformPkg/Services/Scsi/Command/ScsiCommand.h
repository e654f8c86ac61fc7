// SCSI commands as the disk driver sends them, and what their answers mean: CDB builders and the reading of
// INQUIRY, READ CAPACITY and sense data. Nothing here touches a device.
#pragma once

#include <Uefi.h>

inline constexpr UINT8 SCSI_OP_TEST_UNIT_READY = 0x00;
inline constexpr UINT8 SCSI_OP_INQUIRY = 0x12;
inline constexpr UINT8 SCSI_OP_MODE_SENSE6 = 0x1a;
inline constexpr UINT8 SCSI_OP_READ_CAPACITY10 = 0x25;
inline constexpr UINT8 SCSI_OP_READ10 = 0x28;
inline constexpr UINT8 SCSI_OP_WRITE10 = 0x2a;
inline constexpr UINT8 SCSI_OP_SYNCHRONIZE_CACHE10 = 0x35;
inline constexpr UINT8 SCSI_OP_READ16 = 0x88;
inline constexpr UINT8 SCSI_OP_WRITE16 = 0x8a;
inline constexpr UINT8 SCSI_OP_SERVICE_ACTION_IN16 = 0x9e;
inline constexpr UINT8 SCSI_SA_READ_CAPACITY16 = 0x10;

inline constexpr UINT32 SCSI_INQUIRY_LENGTH = 36;
inline constexpr UINT32 SCSI_CAPACITY10_LENGTH = 8;
inline constexpr UINT32 SCSI_CAPACITY16_LENGTH = 32;
inline constexpr UINT32 SCSI_MODE_HEADER6_LENGTH = 4;
inline constexpr UINT32 SCSI_SENSE_LENGTH = 18;  // fixed-format sense with its additional codes

// The largest CDB the builders write.
inline constexpr UINT8 SCSI_CDB_MAX = 16;

struct SCSI_CDB {
  UINT8 Bytes[SCSI_CDB_MAX];
  UINT8 Length;
};

VOID ScsiCdbTestUnitReady(OUT SCSI_CDB *Cdb);
VOID ScsiCdbInquiry(OUT SCSI_CDB *Cdb, IN UINT8 AllocationLength);
VOID ScsiCdbReadCapacity10(OUT SCSI_CDB *Cdb);
VOID ScsiCdbReadCapacity16(OUT SCSI_CDB *Cdb);
// All pages, header only: the header's device-specific byte holds the write protection.
VOID ScsiCdbModeSense6(OUT SCSI_CDB *Cdb, IN UINT8 AllocationLength);
VOID ScsiCdbSynchronizeCache10(OUT SCSI_CDB *Cdb);
// READ or WRITE of Blocks blocks at Lba: the 10-byte form where the range fits it, else the 16-byte form.
// Blocks must not exceed SCSI_MAX_BLOCKS_PER_COMMAND.
inline constexpr UINT32 SCSI_MAX_BLOCKS_PER_COMMAND = 0xffff;
VOID ScsiCdbTransfer(OUT SCSI_CDB *Cdb, IN BOOLEAN Write, IN EFI_LBA Lba, IN UINT32 Blocks);

// What READ CAPACITY answered; FALSE when the answer is too short.
struct SCSI_CAPACITY {
  EFI_LBA LastBlock;
  UINT32 BlockSize;
  UINT32 LogicalBlocksPerPhysicalBlock;
  EFI_LBA LowestAlignedLba;
};
BOOLEAN ScsiParseCapacity10(IN CONST UINT8 *Data, IN UINT32 Length, OUT SCSI_CAPACITY *Capacity);
BOOLEAN ScsiParseCapacity16(IN CONST UINT8 *Data, IN UINT32 Length, OUT SCSI_CAPACITY *Capacity);
// READ CAPACITY(10)'s last block when the disk is too large for it.
inline constexpr UINT32 SCSI_CAPACITY10_TOO_LARGE = 0xffffffff;

// What to do after a command that ended with CHECK CONDITION, from its sense data.
enum class SCSI_SENSE_ACTION {
  Done,          // nothing went wrong (no sense, or an error the device recovered from)
  Retry,         // a passing state: a reset or login seen, becoming ready, aborted
  MediaChanged,  // the medium may have changed: read its capacity again
  NoMedia,
  WriteProtected,
  Unsupported,  // the device does not know the command
  DeviceError,
};
struct SCSI_SENSE {
  UINT8 Key;
  UINT8 Asc;
  UINT8 Ascq;
};
// Reads fixed or descriptor sense data; FALSE when Length bytes do not hold a key.
BOOLEAN ScsiParseSense(IN CONST UINT8 *Data, IN UINT32 Length, OUT SCSI_SENSE *Sense);
SCSI_SENSE_ACTION ScsiSenseAction(IN CONST SCSI_SENSE *Sense);
