// What medium the device holds: whether it is ready, its capacity and its write protection.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ScsiDiskImpl.h"

namespace {

// Brings the block I/O media record in line with the device in three steps: wait until it is
// ready, read its capacity, ask for its write protection. ScsiDiskDetectMedia clears the presence
// before the first step, so a failure in either of the first two leaves the record without a
// medium. ScsiDiskMediaChanged runs the same detection again, then moves the media id on and
// reinstalls the block I/O.
constexpr UINT32 kReadyAttempts = 3;  // each ScsiDiskRun retries passing states itself
constexpr UINT8 kWriteProtectBit = 0x80;

EFI_STATUS WaitReady(SCSI_DISK *Disk) {
  SCSI_CDB Cdb;
  ScsiCdbTestUnitReady(&Cdb);
  EFI_STATUS Status = EFI_DEVICE_ERROR;
  // The first commands after a login or reset report it, and a changed medium once more.
  for (UINT32 Attempt = 0; Attempt < kReadyAttempts; Attempt++) {
    Status = ScsiDiskRun(Disk, &Cdb, EFI_SCSI_IO_DATA_DIRECTION_READ, nullptr, nullptr);
    // Success and lasting answers such as EFI_NO_MEDIA return at once; only these two are tried
    // again, and the third attempt's status is final.
    if (Status != EFI_MEDIA_CHANGED && Status != EFI_DEVICE_ERROR) {
      return Status;
    }
  }
  return Status;
}

EFI_STATUS ReadCapacity(SCSI_DISK *Disk, SCSI_CAPACITY *Capacity) {
  SCSI_CDB Cdb;
  ScsiCdbReadCapacity10(&Cdb);
  UINT8 Data[SCSI_CAPACITY16_LENGTH] = {};
  UINT32 Length = SCSI_CAPACITY10_LENGTH;
  EFI_STATUS Status = ScsiDiskRun(Disk, &Cdb, EFI_SCSI_IO_DATA_DIRECTION_READ, Data, &Length);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BOOLEAN Valid = ScsiParseCapacity10(Data, Length, Capacity);
  // READ CAPACITY (10) has 32 bits for the last block, and a larger disk answers with this marker
  // instead. The second command then replaces both the capacity and the verdict on it.
  if (Length >= SCSI_CAPACITY10_LENGTH && Capacity->LastBlock == SCSI_CAPACITY10_TOO_LARGE) {
    ScsiCdbReadCapacity16(&Cdb);
    Length = SCSI_CAPACITY16_LENGTH;
    Status = ScsiDiskRun(Disk, &Cdb, EFI_SCSI_IO_DATA_DIRECTION_READ, Data, &Length);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Valid = ScsiParseCapacity16(Data, Length, Capacity);
  }
  if (!Valid) {
    DEBUG_MSG(DebugLevelError, "ScsiDisk: the device's capacity cannot be used (%d bytes of answer)\n", Length);
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

// A device that does not answer MODE SENSE is taken as writable; its writes will say otherwise.
BOOLEAN WriteProtected(SCSI_DISK *Disk) {
  SCSI_CDB Cdb;
  ScsiCdbModeSense6(&Cdb, SCSI_MODE_HEADER6_LENGTH);
  UINT8 Header[SCSI_MODE_HEADER6_LENGTH] = {};
  UINT32 Length = sizeof(Header);
  const EFI_STATUS Status = ScsiDiskRun(Disk, &Cdb, EFI_SCSI_IO_DATA_DIRECTION_READ, Header, &Length);
  // The write-protect bit is in byte 2 of the header, hence the three bytes required.
  return !EFI_ERROR(Status) && Length >= 3 && (Header[2] & kWriteProtectBit) != 0;
}

}  // namespace

EFI_STATUS ScsiDiskDetectMedia(SCSI_DISK *Disk) {
  EFI_BLOCK_IO_MEDIA *Media = &Disk->Media;
  Media->MediaPresent = FALSE;
  Media->LastBlock = 0;
  EFI_STATUS Status = WaitReady(Disk);
  SCSI_CAPACITY Capacity = {};
  if (!EFI_ERROR(Status)) {
    Status = ReadCapacity(Disk, &Capacity);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Media->MediaPresent = TRUE;
  Media->BlockSize = Capacity.BlockSize;
  Media->LastBlock = Capacity.LastBlock;
  Media->LowestAlignedLba = Capacity.LowestAlignedLba;
  Media->LogicalBlocksPerPhysicalBlock = Capacity.LogicalBlocksPerPhysicalBlock;
  Media->ReadOnly = WriteProtected(Disk);
  return EFI_SUCCESS;
}

VOID ScsiDiskMediaChanged(SCSI_DISK *Disk) {
  const EFI_STATUS Status = ScsiDiskDetectMedia(Disk);
  // The id moves on even when detection failed, so a caller still holding the old one, say 1, no
  // longer matches the record's 2.
  Disk->Media.MediaId++;
  DEBUG_MSG(DebugLevelWarning, "ScsiDisk: the medium changed (%r): %ld blocks of %d bytes\n", Status,
            Disk->Media.MediaPresent ? Disk->Media.LastBlock + 1 : 0, Disk->Media.BlockSize);
  // Old and new interface are the same pointer; the call is made for its effect on the users of
  // the protocol, which are disconnected and connected again. It comes last so that they find the
  // new media values.
  gBS->ReinstallProtocolInterface(Disk->Handle, &gEfiBlockIoProtocolGuid, &Disk->BlockIo, &Disk->BlockIo);
}
