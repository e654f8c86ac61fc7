/*
 * Turns raw sense data into a decision in two steps: ScsiParseSense extracts key and codes from
 * either layout, and ScsiSenseAction maps them to what the caller should do. The second step may
 * run only if the first returned TRUE, because on FALSE the key may not have been set.
 */
#include "ScsiCommand.h"

namespace {

constexpr UINT8 kFixedCurrent = 0x70;
constexpr UINT8 kFixedDeferred = 0x71;
constexpr UINT8 kDescriptorCurrent = 0x72;
constexpr UINT8 kDescriptorDeferred = 0x73;

constexpr UINT8 kNoSense = 0x0;
constexpr UINT8 kRecoveredError = 0x1;
constexpr UINT8 kNotReady = 0x2;
constexpr UINT8 kIllegalRequest = 0x5;
constexpr UINT8 kUnitAttention = 0x6;
constexpr UINT8 kDataProtect = 0x7;
constexpr UINT8 kAbortedCommand = 0xb;

constexpr UINT8 kAscBecomingReady = 0x04;
constexpr UINT8 kAscInvalidOperation = 0x20;
constexpr UINT8 kAscWriteProtected = 0x27;
constexpr UINT8 kAscMediumChanged = 0x28;
constexpr UINT8 kAscMediumNotPresent = 0x3a;

}  // namespace

BOOLEAN ScsiParseSense(IN CONST UINT8 *Data, IN UINT32 Length, OUT SCSI_SENSE *Sense) {
  if (Data == nullptr || Length == 0) {
    return FALSE;
  }
  Sense->Asc = 0;
  Sense->Ascq = 0;
  // The top bit is not part of the response code, so 0xf0 is read as 0x70.
  switch (Data[0] & 0x7f) {
    case kFixedCurrent:
    case kFixedDeferred:
      if (Length < 3) {
        return FALSE;
      }
      Sense->Key = Data[2] & 0x0f;
      // The additional codes only where the device sent them.
      if (Length >= 14 && Data[7] >= 6) {
        // Byte 7 counts the bytes that follow it; 6 of them are bytes 8 to 13, just enough to
        // include both codes.
        Sense->Asc = Data[12];
        Sense->Ascq = Data[13];
      }
      return TRUE;
    case kDescriptorCurrent:
    case kDescriptorDeferred:
      if (Length < 4) {
        return FALSE;
      }
      Sense->Key = Data[1] & 0x0f;
      Sense->Asc = Data[2];
      Sense->Ascq = Data[3];
      return TRUE;
    default:
      return FALSE;
  }
}

SCSI_SENSE_ACTION ScsiSenseAction(IN CONST SCSI_SENSE *Sense) {
  switch (Sense->Key) {
    case kNoSense:
    case kRecoveredError:
      return SCSI_SENSE_ACTION::Done;
    case kNotReady:
      if (Sense->Asc == kAscMediumNotPresent) {
        return SCSI_SENSE_ACTION::NoMedia;
      }
      // Only code 0x04 with qualifier 0x01 is worth waiting for; 0x04 with 0x02, for instance,
      // fails at once.
      return Sense->Asc == kAscBecomingReady && Sense->Ascq == 0x01 ? SCSI_SENSE_ACTION::Retry
                                                                    : SCSI_SENSE_ACTION::DeviceError;
    case kIllegalRequest:
      return Sense->Asc == kAscInvalidOperation ? SCSI_SENSE_ACTION::Unsupported : SCSI_SENSE_ACTION::DeviceError;
    case kUnitAttention:
      // Other unit attentions only announce an event, so the command is simply sent again.
      return Sense->Asc == kAscMediumChanged ? SCSI_SENSE_ACTION::MediaChanged : SCSI_SENSE_ACTION::Retry;
    case kDataProtect:
      return SCSI_SENSE_ACTION::WriteProtected;
    case kAbortedCommand:
      return SCSI_SENSE_ACTION::Retry;
    default:
      // The write-protect code is honoured under the remaining keys too.
      return Sense->Asc == kAscWriteProtected ? SCSI_SENSE_ACTION::WriteProtected : SCSI_SENSE_ACTION::DeviceError;
  }
}
