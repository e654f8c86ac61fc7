// Login requests and answers: every answer is checked against what was asked (opcode, tag, stages, status).
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

#include "IScsiLoginExchange.h"
#include "IScsiRedirect.h"
#include "IScsiTextKeys.h"

namespace {

// Set in an answer whose text goes on in a further PDU. IscsiLoginExchange refuses such an answer,
// so the target's whole reply has to fit in one.
constexpr UINT8 kContinue = 0x40;
constexpr UINT8 kRedirection = 1;  // the status class of a target that has moved

// Takes the new address of a redirection into the session's settings, for the caller to log in there.
EFI_STATUS FollowRedirection(ISCSI_SESSION *Session, ISCSI_LOGIN_STATE *State) {
  // EFI_MEDIA_CHANGED is the good outcome here: the new address is already in Session->Config. It
  // still counts as an error for EFI_ERROR, so a caller must test for it before treating the login
  // as failed. An empty answer can hold no address and is refused without being parsed.
  const EFI_STATUS Status = State->AnswerLength == 0
                                ? EFI_PROTOCOL_ERROR
                                : IscsiTakeRedirect(State->Answer, State->AnswerLength, &Session->Config);
  if (Status != EFI_MEDIA_CHANGED) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: login: the target redirects us without an address we can use: %r\n", Status);
    return Status;
  }
  const UINT8 *Ip = Session->Config.TargetIp.Addr;
  DEBUG_MSG(DebugLevelWarning, "Scsiwire: login: redirected to %d.%d.%d.%d port %d\n", Ip[0], Ip[1], Ip[2], Ip[3],
            Session->Config.TargetPort);
  return Status;
}

}  // namespace

// Writes the item whole or not at all. The 2 in the check stands for '=' and the NUL, so
// "AuthMethod" with "CHAP" needs 10 + 4 + 2 = 16 bytes. TextLength stays within the size of Text,
// so the subtraction cannot wrap. Once Overflow is set, later keys are dropped too, even short
// ones that would fit.
VOID IscsiAddKey(ISCSI_LOGIN_STATE *State, const CHAR8 *Key, const CHAR8 *Value) {
  const UINTN KeyLength = AsciiStrLen(Key), ValueLength = AsciiStrLen(Value);
  if (State->Overflow || KeyLength + ValueLength + 2 > sizeof(State->Text) - State->TextLength) {
    State->Overflow = TRUE;
    return;
  }
  CopyMem(State->Text + State->TextLength, Key, KeyLength);
  State->TextLength += static_cast<UINT32>(KeyLength);
  State->Text[State->TextLength++] = '=';
  CopyMem(State->Text + State->TextLength, Value, ValueLength);
  State->TextLength += static_cast<UINT32>(ValueLength);
  State->Text[State->TextLength++] = '\0';
}

EFI_STATUS IscsiLoginExchange(ISCSI_SESSION *Session, UINT8 Stage, UINT8 NextStage, BOOLEAN Transit,
                              ISCSI_LOGIN_STATE *State) {
  // Nothing in this function clears Overflow, so further exchanges with the same State fail as
  // well.
  if (State->Overflow) {
    return EFI_BUFFER_TOO_SMALL;
  }
  UINT8 Header[ISCSI_BHS_SIZE] = {};
  Header[0] = ISCSI_OP_LOGIN_REQUEST | ISCSI_IMMEDIATE;
  // The current stage sits in bits 2-3 and the next one in bits 0-1. Moving from stage 1 to stage
  // 3 gives 0x80 | 3 | 1 << 2 = 0x87.
  Header[1] = static_cast<UINT8>((Transit ? ISCSI_LOGIN_TRANSIT | NextStage : 0) | Stage << 2);
  IscsiPut24(Header + 5, State->TextLength);
  CopyMem(Header + 8, Session->Config.Isid, sizeof(Session->Config.Isid));
  const UINT32 Tag = Session->NextTag;
  IscsiPut32(Header + 16, Tag);
  IscsiPut32(Header + 24, Session->CmdSN);
  IscsiPut32(Header + 28, Session->ExpStatSN);
  EFI_STATUS Status = IscsiSendPdu(&Session->Connection, Header, State->Text, State->TextLength, ISCSI_LOGIN_MS);
  // The request may have held a CHAP answer.
  ZeroMem(State->Text, State->TextLength);
  // The text is dropped even when the send failed, so a repeated request needs its keys added
  // again.
  State->TextLength = 0;
  UINT8 *Response = State->Response;
  if (!EFI_ERROR(Status)) {
    // The limit keeps the data within Answer, which has one byte more for the NUL written below.
    Status = IscsiReceiveHeader(&Session->Connection, Response, ISCSI_MAX_LOGIN_SEGMENT, &State->AnswerLength,
                                ISCSI_LOGIN_MS);
  }
  if (!EFI_ERROR(Status)) {
    Status = IscsiReceiveData(&Session->Connection, State->Answer, State->AnswerLength, ISCSI_LOGIN_MS);
  }
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: login: no answer from the target: %r\n", Status);
    return Status;
  }
  State->Answer[State->AnswerLength] = '\0';
  if ((Response[0] & ISCSI_OPCODE_MASK) != ISCSI_OP_LOGIN_RESPONSE || IscsiGet32(Response + 16) != Tag) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: login: the answer is not a login response to our request\n");
    return EFI_PROTOCOL_ERROR;
  }
  if (Response[36] == kRedirection) {
    return FollowRedirection(Session, State);
  }
  if (Response[36] != 0) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: login refused by the target: status class %d detail %d%a\n", Response[36],
              Response[37], Response[36] == 2 && Response[37] == 1 ? " (authentication failed)" : "");
    return EFI_ACCESS_DENIED;
  }
  const UINT8 Flags = Response[1];
  // The target may hold back a transition but not make one unasked. After a request of 0x87, both
  // 0x87 and 0x04 pass, while 0x81 fails because it names stage 0 as current.
  if ((Flags & kContinue) != 0 || ((Flags >> 2) & 3) != Stage ||
      ((Flags & ISCSI_LOGIN_TRANSIT) != 0 && (!Transit || (Flags & 3) != NextStage))) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: login: the target answered with stages we did not ask for (flags %x)\n",
              Flags);
    return EFI_PROTOCOL_ERROR;
  }
  // The sequence state moves on only for an accepted answer; the error and redirection returns
  // above leave these numbers as they were.
  Session->ExpStatSN = IscsiGet32(Response + 24) + 1;
  IscsiUpdateCmdWindow(Session, Response);
  Session->NextTag++;
  return EFI_SUCCESS;
}

// A key the target left out counts as agreement, so a caller that needs an explicit answer must
// look for it separately.
BOOLEAN IscsiAgreedKey(EFI_LIST_ENTRY *Keys, const CHAR8 *Key, const CHAR8 *Wanted) {
  const CHAR8 *Value = IscsiTakeTextValue(Keys, Key);
  if (Value != nullptr && AsciiStrCompare(Value, Wanted) != 0) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: login: the target wants %a=%a\n", Key, Value);
    return FALSE;
  }
  return TRUE;
}
