// The login of a normal session over one connection: the security stage (no authentication, or CHAP),
// then the operational stage that ends in the full feature phase. Every answer is checked against what
// was asked: its opcode, tag, stages and status; a refusal is reported with the target's reason.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>

#include "IScsiLoginExchange.h"
#include "IScsiSession.h"
#include "IScsiTextKeys.h"

namespace {

// Names us and the target; without CHAP settings the target must accept no authentication.
EFI_STATUS SecurityStage(ISCSI_SESSION *Session, ISCSI_LOGIN_STATE *State) {
  IscsiAddKey(State, "InitiatorName", Session->InitiatorName);
  IscsiAddKey(State, "SessionType", "Normal");
  IscsiAddKey(State, "TargetName", Session->Config.TargetName);
  if (Session->Chap.ChapType != ISCSI_CHAP_NONE) {
    return IscsiChapStage(Session, State);
  }
  IscsiAddKey(State, "AuthMethod", "None");
  EFI_STATUS Status = IscsiLoginExchange(Session, ISCSI_SECURITY_STAGE, ISCSI_OPERATIONAL_STAGE, TRUE, State);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_LIST_ENTRY *Keys = IscsiSplitTextKeys(State->Answer, State->AnswerLength);
  if (Keys == nullptr) {
    return EFI_PROTOCOL_ERROR;
  }
  const BOOLEAN Accepted =
      IscsiAgreedKey(Keys, "AuthMethod", "None") && (State->Response[1] & ISCSI_LOGIN_TRANSIT) != 0;
  IscsiFreeTextKeys(Keys);
  if (!Accepted) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: login: the target asks for authentication that is not configured\n");
    return EFI_ACCESS_DENIED;
  }
  return EFI_SUCCESS;
}

// The target's MaxRecvDataSegmentLength, kept within what the protocol allows (512 to 2^24 - 1).
VOID TakeTargetSegment(ISCSI_SESSION *Session, const CHAR8 *Value) {
  if (Value == nullptr) {
    return;
  }
  UINT32 Length = 0, Digits = 0;
  for (; Value[Digits] >= '0' && Value[Digits] <= '9' && Digits < 9; Digits++) {
    Length = Length * 10 + static_cast<UINT32>(Value[Digits] - '0');
  }
  if (Digits != 0 && Value[Digits] == '\0' && Length >= 512 && Length < (1U << 24)) {
    Session->TargetMaxSegment = Length;
  }
}

EFI_STATUS OperationalStage(ISCSI_SESSION *Session, ISCSI_LOGIN_STATE *State) {
  IscsiAddKey(State, "HeaderDigest", "None");
  IscsiAddKey(State, "DataDigest", "None");
  IscsiAddKey(State, "ErrorRecoveryLevel", "0");
  IscsiAddKey(State, "InitialR2T", "Yes");
  IscsiAddKey(State, "ImmediateData", "No");
  IscsiAddKey(State, "MaxRecvDataSegmentLength", "65536");  // ISCSI_MAX_RECV_SEGMENT
  IscsiAddKey(State, "MaxBurstLength", "262144");
  IscsiAddKey(State, "FirstBurstLength", "65536");
  IscsiAddKey(State, "MaxConnections", "1");
  IscsiAddKey(State, "DataPDUInOrder", "Yes");
  IscsiAddKey(State, "DataSequenceInOrder", "Yes");
  IscsiAddKey(State, "MaxOutstandingR2T", "1");
  IscsiAddKey(State, "DefaultTime2Wait", "2");
  IscsiAddKey(State, "DefaultTime2Retain", "0");
  // A target may need more than one round to agree; each one is bounded.
  for (UINT32 Round = 0; Round < ISCSI_LOGIN_ROUNDS; Round++) {
    EFI_STATUS Status = IscsiLoginExchange(Session, ISCSI_OPERATIONAL_STAGE, ISCSI_FULL_FEATURE_STAGE, TRUE, State);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    EFI_LIST_ENTRY *Keys = IscsiSplitTextKeys(State->Answer, State->AnswerLength);
    if (Keys == nullptr) {
      return EFI_PROTOCOL_ERROR;
    }
    const BOOLEAN Plain = IscsiAgreedKey(Keys, "HeaderDigest", "None") && IscsiAgreedKey(Keys, "DataDigest", "None");
    TakeTargetSegment(Session, IscsiTakeTextValue(Keys, "MaxRecvDataSegmentLength"));
    IscsiFreeTextKeys(Keys);
    if (!Plain) {
      return EFI_PROTOCOL_ERROR;  // the target named why; this initiator takes no digests
    }
    if ((State->Response[1] & ISCSI_LOGIN_TRANSIT) != 0) {
      Session->Tsih = static_cast<UINT16>(State->Response[14] << 8 | State->Response[15]);
      return EFI_SUCCESS;
    }
  }
  DEBUG_MSG(DebugLevelError, "Scsiwire: login: the target did not finish the operational stage\n");
  return EFI_PROTOCOL_ERROR;
}

}  // namespace

VOID IscsiUpdateCmdWindow(ISCSI_SESSION *Session, const UINT8 *Header) {
  const UINT32 ExpCmdSN = IscsiGet32(Header + 28), MaxCmdSN = IscsiGet32(Header + 32);
  // RFC 3720: a MaxCmdSN below ExpCmdSN - 1 is ignored, and the numbers only move forward.
  if (static_cast<INT32>(MaxCmdSN - (ExpCmdSN - 1)) < 0) {
    return;
  }
  if (static_cast<INT32>(ExpCmdSN - Session->ExpCmdSN) > 0) {
    Session->ExpCmdSN = ExpCmdSN;
  }
  if (static_cast<INT32>(MaxCmdSN - Session->MaxCmdSN) > 0) {
    Session->MaxCmdSN = MaxCmdSN;
  }
}

EFI_STATUS IscsiWaitForMedia(EFI_HANDLE Controller) {
  constexpr UINT64 kMediaWait = 200000000;  // 20 s in 100 ns units
  EFI_STATUS Media = EFI_SUCCESS;
  NetMediaStateWithTimeout(Controller, kMediaWait, &Media);
  if (Media != EFI_SUCCESS) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: no link on the network controller: %r\n", Media);
    return EFI_NO_MEDIA;
  }
  return EFI_SUCCESS;
}

EFI_STATUS IscsiLoginSession(ISCSI_SESSION *Session) {
  IscsiAbortSession(Session);
  if (EFI_STATUS Status = IscsiWaitForMedia(Session->Connection.Controller); EFI_ERROR(Status)) {
    return Status;
  }
  const UINT16 Port = Session->Config.TargetPort != 0 ? Session->Config.TargetPort : ISCSI_DEFAULT_PORT;
  EFI_STATUS Status = IscsiConnect(&Session->Connection, Session->Config.LocalIp, Session->Config.SubnetMask,
                                   Session->Config.Gateway, Session->Config.TargetIp, Port, ISCSI_LOGIN_MS);
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: no connection to the target: %r\n", Status);
    return Status;
  }
  Session->CmdSN = 1;
  Session->ExpCmdSN = 1;
  Session->MaxCmdSN = 1;
  Session->ExpStatSN = 0;
  Session->NextTag = 1;
  Session->TargetMaxSegment = ISCSI_MAX_LOGIN_SEGMENT;
  auto *State = static_cast<ISCSI_LOGIN_STATE *>(PoolAllocZero(sizeof(ISCSI_LOGIN_STATE)));
  Status = State == nullptr ? EFI_OUT_OF_RESOURCES : SecurityStage(Session, State);
  if (!EFI_ERROR(Status)) {
    Status = OperationalStage(Session, State);
  }
  if (State != nullptr) {
    ZeroMem(State, sizeof(*State));  // it held CHAP values
    PoolFree(State);
  }
  if (EFI_ERROR(Status)) {
    IscsiAbortSession(Session);
    return Status;
  }
  Session->LoggedIn = TRUE;
  DEBUG_MSG(DebugLevelWarning, "Scsiwire: logged in to %a\n", Session->Config.TargetName);
  return EFI_SUCCESS;
}

VOID IscsiAbortSession(ISCSI_SESSION *Session) {
  Session->LoggedIn = FALSE;
  IscsiDisconnect(&Session->Connection);
}
