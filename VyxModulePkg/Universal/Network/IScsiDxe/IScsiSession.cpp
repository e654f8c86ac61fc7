// The login of a normal session over one connection: the security stage (no authentication, or CHAP),
// then the operational stage that ends in the full feature phase. Every answer is checked against what
// was asked: its opcode, tag, stages and status; a refusal is reported with the target's reason.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

#include "IScsiSession.h"
#include "IScsiTextKeys.h"

namespace {

// Stage numbers as they stand in the two-bit fields of the login flags; kTransit and kContinue are
// bits of the same byte.
constexpr UINT8 kSecurityStage = 0;
constexpr UINT8 kOperationalStage = 1;
constexpr UINT8 kFullFeatureStage = 3;
constexpr UINT8 kTransit = 0x80;
constexpr UINT8 kContinue = 0x40;
constexpr UINT32 kMaxRounds = 8;  // a target that never lets us on is refused

// The data segment of a login request. Length counts the bytes used, with the NUL after each pair.
// Overflow stays set once raised, even when a stage resets Length, and Exchange refuses to send
// such a text.
struct LOGIN_TEXT {
  CHAR8 Data[ISCSI_MAX_LOGIN_SEGMENT];
  UINT32 Length;
  BOOLEAN Overflow;
};

// Appends Key=Value and a NUL; SessionType=Normal takes 11 + 6 + 2 = 19 bytes. There is no result
// to check, since a failure is kept in Overflow.
VOID AddKey(LOGIN_TEXT *Text, const CHAR8 *Key, const CHAR8 *Value) {
  const UINTN KeyLength = AsciiStrLen(Key), ValueLength = AsciiStrLen(Value);
  // The 2 is for the equals sign and the NUL. Checking before the first copy means a pair is never
  // half written.
  if (Text->Overflow || KeyLength + ValueLength + 2 > sizeof(Text->Data) - Text->Length) {
    Text->Overflow = TRUE;
    return;
  }
  CopyMem(Text->Data + Text->Length, Key, KeyLength);
  Text->Length += static_cast<UINT32>(KeyLength);
  Text->Data[Text->Length++] = '=';
  CopyMem(Text->Data + Text->Length, Value, ValueLength);
  Text->Length += static_cast<UINT32>(ValueLength);
  Text->Data[Text->Length++] = '\0';
}

// One login request and its answer; Answer receives the answer's data (NUL-terminated one past it).
EFI_STATUS Exchange(ISCSI_SESSION *Session, UINT8 Stage, UINT8 NextStage, BOOLEAN Transit, LOGIN_TEXT *Text,
                    UINT8 *Response, CHAR8 *Answer, UINT32 *AnswerLength) {
  if (Text->Overflow) {
    return EFI_BUFFER_TOO_SMALL;
  }
  UINT8 Header[ISCSI_BHS_SIZE] = {};
  Header[0] = ISCSI_OP_LOGIN_REQUEST | ISCSI_IMMEDIATE;
  // Bit 7 asks for the transition, bits 2 and 3 carry the current stage and bits 0 and 1 the next.
  // Security to operational is 0x81, operational to full feature 0x87.
  Header[1] = static_cast<UINT8>((Transit ? kTransit : 0) | Stage << 2 | (Transit ? NextStage : 0));
  IscsiPut24(Header + 5, Text->Length);
  // The session handle after the ISID, bytes 14 and 15, stays zero, which asks the target for a
  // new session.
  CopyMem(Header + 8, Session->Config.Isid, sizeof(Session->Config.Isid));
  const UINT32 Tag = Session->NextTag;
  IscsiPut32(Header + 16, Tag);
  IscsiPut32(Header + 24, Session->CmdSN);
  IscsiPut32(Header + 28, Session->ExpStatSN);
  EFI_STATUS Status = IscsiSendPdu(&Session->Connection, Header, Text->Data, Text->Length, ISCSI_LOGIN_MS);
  if (!EFI_ERROR(Status)) {
    // The length limit is one less than the size of LOGIN_STATE's Answer, which leaves room for
    // the NUL written below.
    Status = IscsiReceiveHeader(&Session->Connection, Response, ISCSI_MAX_LOGIN_SEGMENT, AnswerLength, ISCSI_LOGIN_MS);
  }
  if (!EFI_ERROR(Status)) {
    Status = IscsiReceiveData(&Session->Connection, Answer, *AnswerLength, ISCSI_LOGIN_MS);
  }
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: login: no answer from the target: %r\n", Status);
    return Status;
  }
  Answer[*AnswerLength] = '\0';
  if ((Response[0] & ISCSI_OPCODE_MASK) != ISCSI_OP_LOGIN_RESPONSE || IscsiGet32(Response + 16) != Tag) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: login: the answer is not a login response to our request\n");
    return EFI_PROTOCOL_ERROR;
  }
  // Any nonzero status class ends the login, a redirection (class 1) included.
  if (Response[36] != 0) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: login refused by the target: status class %d detail %d%a\n", Response[36],
              Response[37], Response[36] == 2 && Response[37] == 1 ? " (authentication failed)" : "");
    return EFI_ACCESS_DENIED;
  }
  const UINT8 Flags = Response[1];
  // An answer split over several PDUs is not collected, so the continue bit is an error. The
  // target must repeat our stage, and may move on only if asked and only to the stage named.
  // Staying put is accepted here; the caller decides what it means.
  if ((Flags & kContinue) != 0 || ((Flags >> 2) & 3) != Stage ||
      ((Flags & kTransit) != 0 && (!Transit || (Flags & 3) != NextStage))) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: login: the target answered with stages we did not ask for (flags %x)\n",
              Flags);
    return EFI_PROTOCOL_ERROR;
  }
  // Numbers and tag advance only after every check has passed. The next request acknowledges this
  // answer through ExpStatSN; CmdSN stays, because login requests are immediate.
  Session->ExpStatSN = IscsiGet32(Response + 24) + 1;
  IscsiUpdateCmdWindow(Session, Response);
  Session->NextTag++;
  return EFI_SUCCESS;
}

// The target's answer to a key must be one of ours; digests stay off.
BOOLEAN Agreed(EFI_LIST_ENTRY *Keys, const CHAR8 *Key, const CHAR8 *Wanted) {
  const CHAR8 *Value = IscsiTakeTextValue(Keys, Key);
  // A key the target leaves out counts as agreement; only a different value is refused.
  if (Value != nullptr && AsciiStrCompare(Value, Wanted) != 0) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: login: the target wants %a=%a\n", Key, Value);
    return FALSE;
  }
  return TRUE;
}

// Working memory shared by both stages. Each exchange overwrites Response and Answer, so a stage
// must read what it needs before the next one.
struct LOGIN_STATE {
  LOGIN_TEXT Text;
  UINT8 Response[ISCSI_BHS_SIZE];
  CHAR8 Answer[ISCSI_MAX_LOGIN_SEGMENT + 1];
  UINT32 AnswerLength;
};

// A single exchange that names both ends and offers None as the authentication method. The target
// must accept that and move to the operational stage at once.
EFI_STATUS SecurityStage(ISCSI_SESSION *Session, LOGIN_STATE *State) {
  LOGIN_TEXT *Text = &State->Text;
  Text->Length = 0;
  AddKey(Text, "InitiatorName", Session->InitiatorName);
  AddKey(Text, "SessionType", "Normal");
  AddKey(Text, "TargetName", Session->Config.TargetName);
  AddKey(Text, "AuthMethod", "None");
  EFI_STATUS Status = Exchange(Session, kSecurityStage, kOperationalStage, TRUE, Text, State->Response, State->Answer,
                               &State->AnswerLength);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_LIST_ENTRY *Keys = IscsiSplitTextKeys(State->Answer, State->AnswerLength);
  if (Keys == nullptr) {
    return EFI_PROTOCOL_ERROR;
  }
  // Decided before the keys are freed. An answer without the transit bit means the target wants to
  // stay in the security stage, for which there is no further step.
  const BOOLEAN Accepted = Agreed(Keys, "AuthMethod", "None") && (State->Response[1] & kTransit) != 0;
  IscsiFreeTextKeys(Keys);
  if (!Accepted) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: login: the target asks for authentication that is not configured\n");
    return EFI_ACCESS_DENIED;
  }
  return EFI_SUCCESS;
}

// Sends all proposals in the first round, then repeats with an empty text until the target sets
// the transit bit.
EFI_STATUS OperationalStage(ISCSI_SESSION *Session, LOGIN_STATE *State) {
  LOGIN_TEXT *Text = &State->Text;
  Text->Length = 0;
  AddKey(Text, "HeaderDigest", "None");
  AddKey(Text, "DataDigest", "None");
  AddKey(Text, "ErrorRecoveryLevel", "0");
  // With this and ImmediateData=No, write data is sent only after the target asks for it with an
  // R2T.
  AddKey(Text, "InitialR2T", "Yes");
  AddKey(Text, "ImmediateData", "No");
  AddKey(Text, "MaxRecvDataSegmentLength", "65536");  // ISCSI_MAX_RECV_SEGMENT
  // Four receive segments of 65536 bytes; the first burst must not be larger than this.
  AddKey(Text, "MaxBurstLength", "262144");
  AddKey(Text, "FirstBurstLength", "65536");
  AddKey(Text, "MaxConnections", "1");
  AddKey(Text, "DataPDUInOrder", "Yes");
  AddKey(Text, "DataSequenceInOrder", "Yes");
  AddKey(Text, "MaxOutstandingR2T", "1");
  AddKey(Text, "DefaultTime2Wait", "2");
  AddKey(Text, "DefaultTime2Retain", "0");
  // A target may need more than one round to agree; each one is bounded.
  for (UINT32 Round = 0; Round < kMaxRounds; Round++) {
    EFI_STATUS Status = Exchange(Session, kOperationalStage, kFullFeatureStage, TRUE, Text, State->Response,
                                 State->Answer, &State->AnswerLength);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    EFI_LIST_ENTRY *Keys = IscsiSplitTextKeys(State->Answer, State->AnswerLength);
    if (Keys == nullptr) {
      return EFI_PROTOCOL_ERROR;
    }
    const BOOLEAN Plain = Agreed(Keys, "HeaderDigest", "None") && Agreed(Keys, "DataDigest", "None");
    IscsiFreeTextKeys(Keys);
    if (!Plain) {
      return EFI_UNSUPPORTED;
    }
    // The target assigns the session handle in the final login answer, so it is read only here. It
    // is big-endian: bytes 01 02 give 0x0102.
    if ((State->Response[1] & kTransit) != 0) {
      Session->Tsih = static_cast<UINT16>(State->Response[14] << 8 | State->Response[15]);
      return EFI_SUCCESS;
    }
    // The proposals have been made; later rounds only ask again for the transition.
    Text->Length = 0;
  }
  DEBUG_MSG(DebugLevelError, "Scsiwire: login: the target did not finish the operational stage\n");
  return EFI_PROTOCOL_ERROR;
}

}  // namespace

// Takes the command window from a target's PDU. Differences are read as signed so that the order
// survives wraparound: from 0xFFFFFFFE to 2 is a step of +4, not a step back.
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

// Drops any earlier connection first, so it can be called again to log in anew. LoggedIn becomes
// TRUE only after both stages succeed.
EFI_STATUS IscsiLoginSession(ISCSI_SESSION *Session) {
  IscsiAbortSession(Session);
  // 3260 is the registered iSCSI port, used when none is configured.
  const UINT16 Port = Session->Config.TargetPort != 0 ? Session->Config.TargetPort : 3260;
  EFI_STATUS Status = IscsiConnect(&Session->Connection, Session->Config.LocalIp, Session->Config.SubnetMask,
                                   Session->Config.TargetIp, Port, ISCSI_LOGIN_MS);
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: no connection to the target: %r\n", Status);
    return Status;
  }
  // Exchange puts these into its first request, so they must be reset before the security stage.
  // ExpStatSN gets its real value from the first answer.
  Session->CmdSN = 1;
  Session->ExpCmdSN = 1;
  Session->MaxCmdSN = 1;
  Session->ExpStatSN = 0;
  Session->NextTag = 1;
  // The zeroing also clears Overflow, which nothing else resets. If the allocation fails, the open
  // connection is still closed below.
  auto *State = static_cast<LOGIN_STATE *>(PoolAllocZero(sizeof(LOGIN_STATE)));
  Status = State == nullptr ? EFI_OUT_OF_RESOURCES : SecurityStage(Session, State);
  if (!EFI_ERROR(Status)) {
    Status = OperationalStage(Session, State);
  }
  if (State != nullptr) {
    ZeroMem(State, sizeof(*State));  // it held the CHAP answers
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

// Used before a login as well as after a failed one, so it must work on a session that is not
// logged in. The configuration and the counters stay as they are.
VOID IscsiAbortSession(ISCSI_SESSION *Session) {
  Session->LoggedIn = FALSE;
  IscsiDisconnect(&Session->Connection);
}
