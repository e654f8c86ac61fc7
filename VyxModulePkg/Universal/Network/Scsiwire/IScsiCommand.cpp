// One SCSI command at a time: the target's PDUs are read until the command's status comes, and each is
// checked before any of its bytes reach the caller's buffers.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "IScsiCommand.h"

namespace {

constexpr UINT8 kFinal = 0x80;
constexpr UINT8 kRead = 0x40;
constexpr UINT8 kWrite = 0x20;
constexpr UINT8 kSimpleTask = 0x01;
constexpr UINT8 kDataInStatus = 0x01;
constexpr UINT8 kUnderflow = 0x02;
constexpr UINT8 kOverflow = 0x04;
constexpr UINT32 kSenseRead = 2 + 252;  // the sense length and the most sense data a packet can take

struct COMMAND_STATE {
  UINT32 Tag;
  UINT32 Expected;  // bytes the command may read or write
  UINT32 Received;  // bytes placed, in order from offset 0
  UINT32 DataSN;
  UINT32 R2TSN;
  BOOLEAN Write;
  UINT64 Solicited;  // the end of the last range the target asked for
  UINT8 Flags;       // the residual flags of the final PDU
  UINT32 Residual;
  BOOLEAN Done;
};

UINTN MillisecondsOf(UINT64 Timeout) {
  const UINT64 Milliseconds = (Timeout + 9999) / 10000;
  return Timeout == 0 || Milliseconds > ISCSI_COMMAND_MAX_MS ? ISCSI_COMMAND_MAX_MS : static_cast<UINTN>(Milliseconds);
}

// The target asks whether we are alive: answer with its tag.
EFI_STATUS AnswerNop(ISCSI_SESSION *Session, const UINT8 *NopIn, UINTN Milliseconds) {
  UINT8 Header[ISCSI_BHS_SIZE] = {};
  Header[0] = ISCSI_OP_NOP_OUT | ISCSI_IMMEDIATE;
  Header[1] = kFinal;
  CopyMem(Header + 8, NopIn + 8, 8);
  IscsiPut32(Header + 16, ISCSI_RESERVED_TAG);
  CopyMem(Header + 20, NopIn + 20, 4);
  IscsiPut32(Header + 24, Session->CmdSN);
  IscsiPut32(Header + 28, Session->ExpStatSN);
  return IscsiSendPdu(&Session->Connection, Header, nullptr, 0, Milliseconds);
}

// A status-bearing PDU: its StatSN must be the one we expect.
EFI_STATUS TakeStatus(ISCSI_SESSION *Session, const UINT8 *Header, COMMAND_STATE *Command,
                      EFI_EXT_SCSI_PASS_THRU_SCSI_REQUEST_PACKET *Packet) {
  if (IscsiGet32(Header + 24) != Session->ExpStatSN) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: StatSN %d where %d was due\n", IscsiGet32(Header + 24), Session->ExpStatSN);
    return EFI_PROTOCOL_ERROR;
  }
  Session->ExpStatSN++;
  Packet->TargetStatus = Header[3];
  Command->Flags = Header[1] & (kUnderflow | kOverflow);
  Command->Residual = IscsiGet32(Header + 44);
  Command->Done = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS TakeDataIn(ISCSI_SESSION *Session, const UINT8 *Header, UINT32 Length, COMMAND_STATE *Command,
                      EFI_EXT_SCSI_PASS_THRU_SCSI_REQUEST_PACKET *Packet, UINTN Milliseconds) {
  const UINT32 Offset = IscsiGet32(Header + 40);
  // In order and inside the buffer, counted in 64 bits so that no offset wraps around.
  if (IscsiGet32(Header + 16) != Command->Tag || IscsiGet32(Header + 36) != Command->DataSN ||
      Offset != Command->Received || static_cast<UINT64>(Offset) + Length > Command->Expected) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: Data-In out of place (offset %d, %d bytes, DataSN %d)\n", Offset, Length,
              IscsiGet32(Header + 36));
    return EFI_PROTOCOL_ERROR;
  }
  EFI_STATUS Status =
      IscsiReceiveData(&Session->Connection, static_cast<UINT8 *>(Packet->InDataBuffer) + Offset, Length, Milliseconds);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Command->Received += Length;
  Command->DataSN++;
  const BOOLEAN Final = (Header[1] & (kFinal | kDataInStatus)) == (kFinal | kDataInStatus);
  return Final ? TakeStatus(Session, Header, Command, Packet) : EFI_SUCCESS;
}

EFI_STATUS TakeResponse(ISCSI_SESSION *Session, const UINT8 *Header, UINT32 Length, COMMAND_STATE *Command,
                        EFI_EXT_SCSI_PASS_THRU_SCSI_REQUEST_PACKET *Packet, UINTN Milliseconds) {
  if (IscsiGet32(Header + 16) != Command->Tag) {
    return EFI_PROTOCOL_ERROR;
  }
  UINT8 Sense[kSenseRead];
  const UINT32 Kept = Length < sizeof(Sense) ? Length : sizeof(Sense);
  EFI_STATUS Status = IscsiReceiveBytes(&Session->Connection, Sense, Kept, Milliseconds);
  if (!EFI_ERROR(Status)) {
    Status = IscsiReceiveData(&Session->Connection, nullptr, Length - Kept, Milliseconds);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Header[2] != 0) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: the target could not run the command (response %d)\n", Header[2]);
    Packet->HostAdapterStatus = EFI_EXT_SCSI_STATUS_HOST_ADAPTER_OTHER;
  }
  // The sense data the target gave, as far as it fits both its segment and the caller's buffer.
  UINT32 SenseLength = Kept >= 2 ? static_cast<UINT32>(Sense[0] << 8 | Sense[1]) : 0;
  SenseLength = SenseLength > Kept - (Kept >= 2 ? 2 : Kept) ? Kept - (Kept >= 2 ? 2 : Kept) : SenseLength;
  SenseLength = SenseLength > Packet->SenseDataLength ? Packet->SenseDataLength : SenseLength;
  if (SenseLength != 0 && Packet->SenseData != nullptr) {
    CopyMem(Packet->SenseData, Sense + 2, SenseLength);
  }
  Packet->SenseDataLength = static_cast<UINT8>(SenseLength);
  return TakeStatus(Session, Header, Command, Packet);
}

// The target asks for a range of the data: it must lie inside the buffer (counted in 64 bits, so that no
// offset wraps), and is sent in Data-Out PDUs no larger than the target takes.
EFI_STATUS TakeR2T(ISCSI_SESSION *Session, const UINT8 *Header, UINT32 Length, COMMAND_STATE *Command,
                   EFI_EXT_SCSI_PASS_THRU_SCSI_REQUEST_PACKET *Packet, UINTN Milliseconds) {
  const UINT32 Offset = IscsiGet32(Header + 40), Desired = IscsiGet32(Header + 44);
  // Only a write may be asked for data: a read has no buffer to send from.
  if (!Command->Write || Length != 0 || IscsiGet32(Header + 16) != Command->Tag ||
      IscsiGet32(Header + 36) != Command->R2TSN || Desired == 0 ||
      static_cast<UINT64>(Offset) + Desired > Command->Expected) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: R2T out of place (offset %d, %d bytes, R2TSN %d)\n", Offset, Desired,
              IscsiGet32(Header + 36));
    return EFI_PROTOCOL_ERROR;
  }
  Command->R2TSN++;
  const auto *Data = static_cast<const UINT8 *>(Packet->OutDataBuffer);
  EFI_STATUS Status = EFI_SUCCESS;
  UINT32 DataSN = 0;
  for (UINT32 Sent = 0; Sent < Desired && !EFI_ERROR(Status); DataSN++) {
    const UINT32 Piece = Desired - Sent < Session->TargetMaxSegment ? Desired - Sent : Session->TargetMaxSegment;
    UINT8 Out[ISCSI_BHS_SIZE] = {};
    Out[0] = ISCSI_OP_SCSI_DATA_OUT;
    Out[1] = Sent + Piece == Desired ? kFinal : 0;
    IscsiPut24(Out + 5, Piece);
    CopyMem(Out + 8, Header + 8, 8);
    IscsiPut32(Out + 16, Command->Tag);
    CopyMem(Out + 20, Header + 20, 4);
    IscsiPut32(Out + 28, Session->ExpStatSN);
    IscsiPut32(Out + 36, DataSN);
    IscsiPut32(Out + 40, Offset + Sent);
    Status = IscsiSendPdu(&Session->Connection, Out, Data + Offset + Sent, Piece, Milliseconds);
    Sent += Piece;
  }
  const UINT64 End = static_cast<UINT64>(Offset) + Desired;
  Command->Solicited = End > Command->Solicited ? End : Command->Solicited;
  return Status;
}

// The next PDU of the target, for this command or for the connection.
EFI_STATUS TakePdu(ISCSI_SESSION *Session, COMMAND_STATE *Command, EFI_EXT_SCSI_PASS_THRU_SCSI_REQUEST_PACKET *Packet,
                   UINTN Milliseconds) {
  UINT8 Header[ISCSI_BHS_SIZE];
  UINT32 Length = 0;
  EFI_STATUS Status = IscsiReceiveHeader(&Session->Connection, Header, ISCSI_MAX_RECV_SEGMENT, &Length, Milliseconds);
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: receiving: %r\n", Status);
    return Status;
  }
  IscsiUpdateCmdWindow(Session, Header);
  switch (Header[0] & ISCSI_OPCODE_MASK) {
    case ISCSI_OP_SCSI_DATA_IN:
      return TakeDataIn(Session, Header, Length, Command, Packet, Milliseconds);
    case ISCSI_OP_R2T:
      return TakeR2T(Session, Header, Length, Command, Packet, Milliseconds);
    case ISCSI_OP_SCSI_RESPONSE:
      return TakeResponse(Session, Header, Length, Command, Packet, Milliseconds);
    case ISCSI_OP_NOP_IN:
      Status = IscsiReceiveData(&Session->Connection, nullptr, Length, Milliseconds);
      if (!EFI_ERROR(Status) && IscsiGet32(Header + 20) != ISCSI_RESERVED_TAG) {
        Status = AnswerNop(Session, Header, Milliseconds);
      }
      return Status;
    case ISCSI_OP_ASYNC_MESSAGE:
      return IscsiReceiveData(&Session->Connection, nullptr, Length, Milliseconds);
    default:
      DEBUG_MSG(DebugLevelError, "Scsiwire: unexpected PDU %x during a command\n", Header[0]);
      return EFI_PROTOCOL_ERROR;
  }
}

}  // namespace

EFI_STATUS IscsiExecuteScsiCommand(ISCSI_SESSION *Session, const UINT8 *Lun,
                                   EFI_EXT_SCSI_PASS_THRU_SCSI_REQUEST_PACKET *Packet) {
  Packet->HostAdapterStatus = EFI_EXT_SCSI_STATUS_HOST_ADAPTER_OK;
  Packet->TargetStatus = EFI_EXT_SCSI_STATUS_TARGET_GOOD;
  const BOOLEAN Write = Packet->DataDirection == EFI_EXT_SCSI_DATA_DIRECTION_WRITE;
  if (Packet->DataDirection == EFI_EXT_SCSI_DATA_DIRECTION_BIDIRECTIONAL) {
    return EFI_UNSUPPORTED;
  }
  if (Packet->CdbLength == 0 || Packet->CdbLength > 16 || Packet->Cdb == nullptr ||
      Packet->DataDirection > EFI_EXT_SCSI_DATA_DIRECTION_WRITE ||
      (Write ? Packet->InTransferLength != 0 || (Packet->OutTransferLength != 0 && Packet->OutDataBuffer == nullptr)
             : Packet->OutTransferLength != 0 || (Packet->InTransferLength != 0 && Packet->InDataBuffer == nullptr))) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Session->LoggedIn) {
    return EFI_DEVICE_ERROR;
  }
  if (static_cast<INT32>(Session->CmdSN - Session->MaxCmdSN) > 0) {
    return EFI_NOT_READY;  // the target's command window is closed
  }
  const UINTN Milliseconds = MillisecondsOf(Packet->Timeout);
  COMMAND_STATE Command = {};
  if (Session->NextTag == ISCSI_RESERVED_TAG) {
    Session->NextTag = 1;
  }
  Command.Tag = Session->NextTag++;
  Command.Write = Write;
  Command.Expected = Write ? Packet->OutTransferLength : Packet->InTransferLength;
  UINT8 Header[ISCSI_BHS_SIZE] = {};
  Header[0] = ISCSI_OP_SCSI_COMMAND;
  Header[1] = static_cast<UINT8>(kFinal | (Command.Expected != 0 ? (Write ? kWrite : kRead) : 0) | kSimpleTask);
  CopyMem(Header + 8, Lun, 8);
  IscsiPut32(Header + 16, Command.Tag);
  IscsiPut32(Header + 20, Command.Expected);
  IscsiPut32(Header + 24, Session->CmdSN);
  IscsiPut32(Header + 28, Session->ExpStatSN);
  CopyMem(Header + 32, Packet->Cdb, Packet->CdbLength);
  // Each PDU's wait is bounded, and so is the whole command, against a target that keeps talking.
  EFI_EVENT Deadline = nullptr;
  EFI_STATUS Status = gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &Deadline);
  if (!EFI_ERROR(Status)) {
    Status = gBS->SetTimer(Deadline, TimerRelative, static_cast<UINT64>(Milliseconds) * 10000);
  }
  if (!EFI_ERROR(Status)) {
    Status = IscsiSendPdu(&Session->Connection, Header, nullptr, 0, Milliseconds);
  }
  if (!EFI_ERROR(Status)) {
    Session->CmdSN++;
  }
  while (!EFI_ERROR(Status) && !Command.Done) {
    Status = gBS->CheckEvent(Deadline) == EFI_SUCCESS ? EFI_TIMEOUT : TakePdu(Session, &Command, Packet, Milliseconds);
  }
  if (Deadline != nullptr) {
    gBS->CloseEvent(Deadline);
  }
  if (EFI_ERROR(Status)) {
    IscsiAbortSession(Session);
    Packet->HostAdapterStatus = EFI_EXT_SCSI_STATUS_HOST_ADAPTER_OTHER;
    Packet->InTransferLength = 0;
    Packet->OutTransferLength = 0;
    return Status == EFI_TIMEOUT ? EFI_TIMEOUT : EFI_DEVICE_ERROR;
  }
  // Only bytes that moved count, whatever residual the target names.
  UINT32 Transferred = Write ? static_cast<UINT32>(Command.Solicited) : Command.Received;
  if ((Command.Flags & kUnderflow) != 0 && Command.Residual <= Command.Expected &&
      Command.Expected - Command.Residual < Transferred) {
    Transferred = Command.Expected - Command.Residual;
  }
  (Write ? Packet->OutTransferLength : Packet->InTransferLength) = Transferred;
  if ((Command.Flags & kOverflow) != 0) {
    Packet->HostAdapterStatus = EFI_EXT_SCSI_STATUS_HOST_ADAPTER_DATA_OVERRUN_UNDERRUN;
    return EFI_BAD_BUFFER_SIZE;
  }
  return Packet->HostAdapterStatus == EFI_EXT_SCSI_STATUS_HOST_ADAPTER_OK ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}
