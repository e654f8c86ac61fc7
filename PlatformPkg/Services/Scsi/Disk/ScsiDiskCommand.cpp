// Running one command on the device, with its sense data read into a status.
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ScsiDiskImpl.h"

namespace {

constexpr UINT64 kCommandTimeout = 300000000;  // 30 s, in 100 ns
// Attempts in all, not repeats after the first; each may take the full timeout, so a command can
// last about two minutes.
constexpr UINT32 kAttempts = 4;
constexpr UINTN kRetryStall = 20000;  // µs, before trying a device that is becoming ready or busy
constexpr UINT8 kTargetTaskSetFull = 0x28;

enum class OUTCOME { Done, Retry, Failed };

// Judges from the outside in: host adapter, then target status, then sense data, each looked at
// only if the one before leaves the question open. Status is set on every path, also for Retry,
// where it becomes the result if no attempts are left.
OUTCOME Classify(UINT8 Operation, const EFI_SCSI_IO_SCSI_REQUEST_PACKET &Packet, const UINT8 *Sense,
                 EFI_STATUS *Status) {
  if (Packet.HostAdapterStatus != EFI_SCSI_IO_STATUS_HOST_ADAPTER_OK) {
    *Status = EFI_DEVICE_ERROR;
    return OUTCOME::Failed;
  }
  switch (Packet.TargetStatus) {
    case EFI_SCSI_IO_STATUS_TARGET_GOOD:
      *Status = EFI_SUCCESS;
      return OUTCOME::Done;
    case EFI_SCSI_IO_STATUS_TARGET_BUSY:
    case kTargetTaskSetFull:
      *Status = EFI_DEVICE_ERROR;
      return OUTCOME::Retry;
    case EFI_SCSI_IO_STATUS_TARGET_CHECK_CONDITION:
      break;
    default:
      *Status = EFI_DEVICE_ERROR;
      return OUTCOME::Failed;
  }
  SCSI_SENSE Parsed;
  // SenseDataLength is by now the length the pass-thru reported back, not the size of the buffer.
  if (!ScsiParseSense(Sense, Packet.SenseDataLength, &Parsed)) {
    *Status = EFI_DEVICE_ERROR;
    return OUTCOME::Failed;
  }
  switch (ScsiSenseAction(&Parsed)) {
    case SCSI_SENSE_ACTION::Done:
      *Status = EFI_SUCCESS;
      return OUTCOME::Done;
    case SCSI_SENSE_ACTION::Retry:
      *Status = EFI_DEVICE_ERROR;
      return OUTCOME::Retry;
    // Not retried: the block addresses were checked against the old medium, so the caller must
    // deal with the change first.
    case SCSI_SENSE_ACTION::MediaChanged:
      *Status = EFI_MEDIA_CHANGED;
      return OUTCOME::Failed;
    case SCSI_SENSE_ACTION::NoMedia:
      *Status = EFI_NO_MEDIA;
      return OUTCOME::Failed;
    case SCSI_SENSE_ACTION::WriteProtected:
      *Status = EFI_WRITE_PROTECTED;
      return OUTCOME::Failed;
    case SCSI_SENSE_ACTION::Unsupported:
      *Status = EFI_UNSUPPORTED;
      return OUTCOME::Failed;
    case SCSI_SENSE_ACTION::DeviceError:
      break;
  }
  DEBUG_MSG(DebugLevelWarning, "ScsiDisk: command %x: sense key %x code %x/%x\n", Operation, Parsed.Key, Parsed.Asc,
            Parsed.Ascq);
  *Status = EFI_DEVICE_ERROR;
  return OUTCOME::Failed;
}

}  // namespace

// Length is the byte count to move on entry and the count moved on return, 0 after a failure; null
// means a command without data. Only the Retry outcome leads to another attempt.
EFI_STATUS ScsiDiskRun(SCSI_DISK *Disk, CONST SCSI_CDB *Cdb, UINT8 Direction, VOID *Buffer, UINT32 *Length) {
  const UINT32 Asked = Length != nullptr ? *Length : 0;
  const BOOLEAN Write = Direction == EFI_SCSI_IO_DATA_DIRECTION_WRITE;
  EFI_STATUS Status = EFI_DEVICE_ERROR;
  for (UINT32 Attempt = 0; Attempt < kAttempts; Attempt++) {
    // Cleared for each attempt, so a device that wrote no sense data leaves response code 0, which
    // ScsiParseSense refuses, and not the remains of the last attempt.
    UINT8 Sense[SCSI_SENSE_LENGTH] = {};
    // The packet needs a writable CDB, so each attempt sends its own copy of the caller's const
    // one.
    SCSI_CDB Command = *Cdb;
    EFI_SCSI_IO_SCSI_REQUEST_PACKET Packet = {};
    Packet.Timeout = kCommandTimeout;
    (Write ? Packet.OutDataBuffer : Packet.InDataBuffer) = Asked != 0 ? Buffer : nullptr;
    (Write ? Packet.OutTransferLength : Packet.InTransferLength) = Asked;
    Packet.SenseData = Sense;
    Packet.SenseDataLength = sizeof(Sense);
    Packet.Cdb = Command.Bytes;
    Packet.CdbLength = Command.Length;
    Packet.DataDirection = Direction;
    Status = Disk->ScsiIo->ExecuteScsiCommand(Disk->ScsiIo, &Packet, nullptr);
    OUTCOME Outcome = OUTCOME::Failed;
    if (Status == EFI_NOT_READY) {
      Outcome = OUTCOME::Retry;  // the channel is busy for now
    } else if (Status == EFI_SUCCESS || Status == EFI_DEVICE_ERROR) {
      // EFI_DEVICE_ERROR is examined too, since the packet may hold a CHECK CONDITION that
      // explains it. Other errors, such as a timeout, skip this and are returned unchanged.
      Outcome = Classify(Cdb->Bytes[0], Packet, Sense, &Status);
    }
    if (Outcome == OUTCOME::Done) {
      // The count is capped at what was asked, so callers may advance their buffer by it.
      const UINT32 Moved = Write ? Packet.OutTransferLength : Packet.InTransferLength;
      if (Length != nullptr) {
        *Length = Moved < Asked ? Moved : Asked;
      }
      // Every byte of a write must have gone out; a read reports what it got.
      return Write && Moved < Asked ? EFI_DEVICE_ERROR : EFI_SUCCESS;
    }
    if (Outcome == OUTCOME::Failed) {
      break;
    }
    gBS->Stall(kRetryStall);
  }
  if (Length != nullptr) {
    *Length = 0;
  }
  // A warning status is neither success nor an error, so it ends the loop as Failed and is turned
  // into EFI_DEVICE_ERROR here.
  return EFI_ERROR(Status) ? Status : EFI_DEVICE_ERROR;
}
