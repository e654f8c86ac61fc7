// One login request and its answer, with the text of key=value items that a request carries.
#pragma once

#include <Uefi.h>

#include "IScsiSession.h"

inline constexpr UINT8 ISCSI_SECURITY_STAGE = 0;
inline constexpr UINT8 ISCSI_OPERATIONAL_STAGE = 1;
inline constexpr UINT8 ISCSI_FULL_FEATURE_STAGE = 3;
inline constexpr UINT8 ISCSI_LOGIN_TRANSIT = 0x80;
inline constexpr UINT32 ISCSI_LOGIN_ROUNDS = 8;  // a target that never lets us on is refused

struct ISCSI_LOGIN_STATE {
  CHAR8 Text[ISCSI_MAX_LOGIN_SEGMENT];
  UINT32 TextLength;
  BOOLEAN Overflow;
  UINT8 Response[ISCSI_BHS_SIZE];
  CHAR8 Answer[ISCSI_MAX_LOGIN_SEGMENT + 1];
  UINT32 AnswerLength;
};

// Appends "Key=Value" and its NUL to the request text; a text that would overflow fails the next exchange.
VOID IscsiAddKey(IN OUT ISCSI_LOGIN_STATE *State, IN CONST CHAR8 *Key, IN CONST CHAR8 *Value);
// Sends the request text in Stage (moving to NextStage when Transit) and reads the answer into State: its
// header, and its data NUL-terminated. The text is emptied for the next request. A refusal by the target
// is EFI_ACCESS_DENIED with its reason on the debug port; a redirection to a usable address is
// EFI_MEDIA_CHANGED with the address taken into the session's settings (IscsiTakeRedirect).
EFI_STATUS IscsiLoginExchange(IN OUT ISCSI_SESSION *Session, IN UINT8 Stage, IN UINT8 NextStage, IN BOOLEAN Transit,
                              IN OUT ISCSI_LOGIN_STATE *State);
// FALSE (with a message) when the answer names Key with a value other than Wanted; the item is taken.
BOOLEAN IscsiAgreedKey(IN OUT EFI_LIST_ENTRY *Keys, IN CONST CHAR8 *Key, IN CONST CHAR8 *Wanted);
// The CHAP exchange of the security stage (one-way or mutual, from the session's CHAP settings).
EFI_STATUS IscsiChapStage(IN OUT ISCSI_SESSION *Session, IN OUT ISCSI_LOGIN_STATE *State);
