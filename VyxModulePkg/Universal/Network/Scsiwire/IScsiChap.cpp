// CHAP in the security stage: our answer to the target's challenge, and for mutual CHAP our own
// unpredictable challenge, whose answer and the target's name are checked before the login goes on.
// Secrets and answers are wiped from every buffer once used, and never printed.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

#include "IScsiChapDigest.h"
#include "IScsiLoginExchange.h"
#include "IScsiRandom.h"
#include "IScsiTextKeys.h"

namespace {

constexpr UINT32 kSecretSize = sizeof(ISCSI_CHAP_CONFIG_DATA::ChapSecret);

// Everything computed for one login, gathered in one block so that IscsiChapStage can clear it
// with a single call.
struct CHAP_WORK {
  UINT8 Challenge[ISCSI_CHAP_MAX_CHALLENGE];  // the target's
  UINT32 ChallengeLength;
  UINT32 Identifier;
  // Holds our answer first, and in CheckTarget the answer expected from the target.
  UINT8 Digest[ISCSI_CHAP_RESPONSE_SIZE];
  CHAR8 DigestText[ISCSI_DIGEST_TEXT_SIZE];
  UINT8 OurChallenge[ISCSI_CHAP_RESPONSE_SIZE];
  CHAR8 OurChallengeText[ISCSI_DIGEST_TEXT_SIZE];
  UINT8 OurIdentifier;
  // Up to three digits and the terminator.
  CHAR8 OurIdentifierText[4];
};

// The bound keeps the scan inside the field even if the stored secret has no terminator.
UINT32 SecretLength(const CHAR8 *Secret) {
  return static_cast<UINT32>(AsciiStrnLenS(Secret, kSecretSize - 1));
}

// A decimal CHAP_I of at most three digits and at most 255.
BOOLEAN ParseIdentifier(const CHAR8 *Text, UINT32 *Identifier) {
  UINT32 Value = 0, Digits = 0;
  // Reads up to four digits, one more than allowed, so that an overlong number is noticed while
  // Value stays at most 9999.
  for (; Text[Digits] >= '0' && Text[Digits] <= '9' && Digits < 4; Digits++) {
    Value = Value * 10 + static_cast<UINT32>(Text[Digits] - '0');
  }
  *Identifier = Value;
  // "7" and "007" both give 7; an empty text, "256", "0255" and "12x" are refused. Identifier is
  // written even then, so callers must test the result.
  return Digits != 0 && Digits <= 3 && Text[Digits] == '\0' && Value <= 255;
}

// Turns a failed check into EFI_ACCESS_DENIED. Why goes to the debug log, so it must never contain
// a secret or an answer.
EFI_STATUS Refuse(const CHAR8 *Why) {
  DEBUG_MSG(DebugLevelError, "Scsiwire: CHAP: %a\n", Why);
  return EFI_ACCESS_DENIED;
}

// The target's CHAP_A, CHAP_I and CHAP_C.
EFI_STATUS TakeChallenge(ISCSI_LOGIN_STATE *State, CHAP_WORK *Work) {
  EFI_LIST_ENTRY *Keys = IscsiSplitTextKeys(State->Answer, State->AnswerLength);
  if (Keys == nullptr) {
    return EFI_PROTOCOL_ERROR;
  }
  const CHAR8 *Algorithm = IscsiTakeTextValue(Keys, "CHAP_A");
  const CHAR8 *Identifier = IscsiTakeTextValue(Keys, "CHAP_I");
  const CHAR8 *Challenge = IscsiTakeTextValue(Keys, "CHAP_C");
  EFI_STATUS Status = EFI_SUCCESS;
  // Holds the buffer's capacity going into the conversion and the challenge's length afterwards,
  // which the digest then needs.
  Work->ChallengeLength = sizeof(Work->Challenge);
  // The comparison is of text, so "05" does not count as algorithm 5.
  if (Algorithm == nullptr || AsciiStrCompare(Algorithm, "5") != 0) {
    Status = Refuse("the target does not use MD5");
  } else if (Identifier == nullptr || !ParseIdentifier(Identifier, &Work->Identifier)) {
    Status = Refuse("the target's identifier is missing or malformed");
  } else if (Challenge == nullptr ||
             EFI_ERROR(IscsiHexTextToBytes(Work->Challenge, &Work->ChallengeLength, Challenge))) {
    Status = Refuse("the target's challenge is missing, malformed or too long");
  }
  // Reached whichever check failed; what later steps need is already in Work.
  IscsiFreeTextKeys(Keys);
  return Status;
}

// Queues our name and answer for the next exchange, and for mutual CHAP our own identifier and
// challenge as well. TakeChallenge must have filled Work first.
EFI_STATUS AddAnswer(ISCSI_SESSION *Session, ISCSI_LOGIN_STATE *State, CHAP_WORK *Work) {
  const ISCSI_CHAP_CONFIG_DATA &Chap = Session->Chap;
  UINT32 TextLength = sizeof(Work->DigestText);
  EFI_STATUS Status = IscsiChapDigest(Work->Identifier, Chap.ChapSecret, SecretLength(Chap.ChapSecret), Work->Challenge,
                                      Work->ChallengeLength, Work->Digest);
  if (!EFI_ERROR(Status)) {
    Status = IscsiDigestText(Work->Digest, Work->DigestText, &TextLength);
  }
  if (EFI_ERROR(Status)) {
    return Refuse("the configured secret is too short");
  }
  CHAR8 Name[sizeof(Chap.ChapName)] = {};
  // The last byte of the zeroed array is never written, so the name is terminated even if the
  // configured one fills its field.
  CopyMem(Name, Chap.ChapName, sizeof(Name) - 1);
  IscsiAddKey(State, "CHAP_N", Name);
  IscsiAddKey(State, "CHAP_R", Work->DigestText);
  // One-way CHAP ends here: the target is not challenged, and Run skips CheckTarget.
  if (Chap.ChapType != ISCSI_CHAP_MUTUAL) {
    return EFI_SUCCESS;
  }
  // Our challenge must be unguessable, and differ from the target's (else it could reflect ours back).
  if (EFI_ERROR(IscsiFillRandom(Work->OurChallenge, sizeof(Work->OurChallenge))) ||
      EFI_ERROR(IscsiFillRandom(&Work->OurIdentifier, 1))) {
    return Refuse("no random source for the mutual challenge");
  }
  // Challenges of different lengths cannot be equal, so only one of our own size is compared.
  if (Work->ChallengeLength == sizeof(Work->OurChallenge) &&
      CompareMem(Work->Challenge, Work->OurChallenge, sizeof(Work->OurChallenge)) == 0) {
    return Refuse("the target's challenge is our own");
  }
  // Set to the full capacity again, since the earlier conversion was given its address.
  TextLength = sizeof(Work->OurChallengeText);
  IscsiDigestText(Work->OurChallenge, Work->OurChallengeText, &TextLength);
  UINT32 At = 0;
  // Writes the identifier in decimal without leading zeros: 7 gives "7", 40 gives "40", and 0
  // gives "0" because the units digit is always written.
  for (UINT32 Scale = 100; Scale != 0; Scale /= 10) {
    if (Work->OurIdentifier >= Scale || Scale == 1 || At != 0) {
      Work->OurIdentifierText[At++] = static_cast<CHAR8>('0' + Work->OurIdentifier / Scale % 10);
    }
  }
  Work->OurIdentifierText[At] = '\0';
  IscsiAddKey(State, "CHAP_I", Work->OurIdentifierText);
  IscsiAddKey(State, "CHAP_C", Work->OurChallengeText);
  return EFI_SUCCESS;
}

// The target's name and its answer to our challenge.
EFI_STATUS CheckTarget(ISCSI_SESSION *Session, ISCSI_LOGIN_STATE *State, CHAP_WORK *Work) {
  // Runs only for mutual CHAP, once the target has replied to our answer and challenge. Work must
  // still hold the identifier and challenge that AddAnswer sent.
  const ISCSI_CHAP_CONFIG_DATA &Chap = Session->Chap;
  EFI_LIST_ENTRY *Keys = IscsiSplitTextKeys(State->Answer, State->AnswerLength);
  if (Keys == nullptr) {
    return EFI_PROTOCOL_ERROR;
  }
  const CHAR8 *Name = IscsiTakeTextValue(Keys, "CHAP_N");
  const CHAR8 *Answer = IscsiTakeTextValue(Keys, "CHAP_R");
  UINT8 Received[ISCSI_CHAP_RESPONSE_SIZE] = {};
  // Goes in as the capacity and comes back as the decoded length, which must be the full digest
  // size; a short answer is not compared.
  UINT32 ReceivedLength = sizeof(Received);
  EFI_STATUS Status = EFI_SUCCESS;
  if (Name == nullptr ||
      AsciiStrnLenS(Chap.ReverseChapName, sizeof(Chap.ReverseChapName)) == sizeof(Chap.ReverseChapName) ||
      AsciiStrCompare(Name, Chap.ReverseChapName) != 0) {
    // A configured name without a terminator also ends here, as its length is tested before the
    // string comparison reads it.
    Status = Refuse("the target did not name itself as configured");
  } else if (Answer == nullptr || EFI_ERROR(IscsiHexTextToBytes(Received, &ReceivedLength, Answer)) ||
             ReceivedLength != sizeof(Received)) {
    Status = Refuse("the target's answer is missing or malformed");
  } else if (EFI_ERROR(IscsiChapDigest(Work->OurIdentifier, Chap.ReverseChapSecret,
                                       SecretLength(Chap.ReverseChapSecret), Work->OurChallenge,
                                       sizeof(Work->OurChallenge), Work->Digest))) {
    Status = Refuse("the configured target secret is too short");
  } else if (CompareMem(Received, Work->Digest, sizeof(Received)) != 0) {
    // The expected answer was computed from our identifier, the target's secret and our challenge,
    // so matching it takes knowledge of that secret.
    Status = Refuse("the target's answer is wrong: it does not know the target secret");
  }
  IscsiFreeTextKeys(Keys);
  return Status;
}

// Three exchanges in fixed order: offer CHAP, name the algorithm and receive the challenge, then
// send our answer. Each reply is parsed before the next request goes out.
EFI_STATUS Run(ISCSI_SESSION *Session, ISCSI_LOGIN_STATE *State, CHAP_WORK *Work) {
  IscsiAddKey(State, "AuthMethod", "CHAP");
  EFI_STATUS Status = IscsiLoginExchange(Session, ISCSI_SECURITY_STAGE, ISCSI_OPERATIONAL_STAGE, FALSE, State);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_LIST_ENTRY *Keys = IscsiSplitTextKeys(State->Answer, State->AnswerLength);
  if (Keys == nullptr) {
    return EFI_PROTOCOL_ERROR;
  }
  const CHAR8 *Method = IscsiTakeTextValue(Keys, "AuthMethod");
  // Decided before the key list is freed, so Method is not read afterwards. A missing key counts
  // as a refusal.
  const BOOLEAN Chap = Method != nullptr && AsciiStrCompare(Method, "CHAP") == 0;
  IscsiFreeTextKeys(Keys);
  if (!Chap) {
    return Refuse("the target does not take CHAP");
  }
  IscsiAddKey(State, "CHAP_A", "5");
  Status = IscsiLoginExchange(Session, ISCSI_SECURITY_STAGE, ISCSI_OPERATIONAL_STAGE, FALSE, State);
  // From here each step runs only if those before it succeeded, so the first failure is the status
  // returned.
  if (!EFI_ERROR(Status)) {
    Status = TakeChallenge(State, Work);
  }
  if (!EFI_ERROR(Status)) {
    Status = AddAnswer(Session, State, Work);
  }
  if (!EFI_ERROR(Status)) {
    // The only exchange of the three that passes TRUE, as our side has nothing more to send in
    // this stage.
    Status = IscsiLoginExchange(Session, ISCSI_SECURITY_STAGE, ISCSI_OPERATIONAL_STAGE, TRUE, State);
  }
  if (!EFI_ERROR(Status) && Session->Chap.ChapType == ISCSI_CHAP_MUTUAL) {
    Status = CheckTarget(Session, State, Work);
  }
  // Even after a correct answer, the login goes on only if the target's last response carries the
  // transit bit.
  if (!EFI_ERROR(Status) && (State->Response[1] & ISCSI_LOGIN_TRANSIT) == 0) {
    Status = Refuse("the target did not end the security stage");
  }
  return Status;
}

}  // namespace

EFI_STATUS IscsiChapStage(ISCSI_SESSION *Session, ISCSI_LOGIN_STATE *State) {
  CHAP_WORK Work = {};
  const EFI_STATUS Status = Run(Session, State, &Work);
  // Every return path in Run leads back here, so the digests and challenges in Work are cleared on
  // failure as well as success.
  ZeroMem(&Work, sizeof(Work));
  return Status;
}
