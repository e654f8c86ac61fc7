/*
 * Decides whether a port's settings may be stored, returning the first problem found as text for
 * the user. The checks run in a fixed order, so one message appears at a time.
 */
#include "IScsiConfigCheck.h"

namespace {

bool Empty(const CHAR8 *Text) {
  return Text[0] == '\0';
}

}  // namespace

const CHAR16 *IscsiSaveProblem(const ISCSI_SESSION_SETTINGS *Session, const ISCSI_CHAP_CONFIG_DATA *Chap) {
  if (Session->Enabled == 0) {
    return nullptr;
  }
  if (Session->InitiatorFromDhcp == 0) {
    const UINT32 Gateway = IscsiHostOrder(Session->Gateway);
    const UINT32 Mask = IscsiHostOrder(Session->SubnetMask);
    if (Gateway != 0 && Mask == 0) {
      return u"Gateway address is set but subnet mask is zero.";
    }
    // XOR leaves the differing bits and the mask keeps those of the network part: low bytes 02 01
    // against 01 05 give 03 04, and mask FF 00 leaves 03 00, so the gateway is refused.
    if (Gateway != 0 && ((Gateway ^ IscsiHostOrder(Session->LocalIp)) & Mask) != 0) {
      return u"Local IP and Gateway are not in the same subnet.";
    }
  }
  if (Session->TargetFromDhcp == 0) {
    const UINT32 Target = IscsiHostOrder(Session->TargetIp);
    if (Target == 0 || Target == 0xFFFFFFFF) {
      return u"Target IP is invalid!";
    }
    if (Empty(Session->TargetName)) {
      return u"iSCSI target name is NULL!";
    }
  }
  if (Chap->ChapType != ISCSI_CHAP_NONE && (Empty(Chap->ChapName) || Empty(Chap->ChapSecret))) {
    return u"CHAP Name or CHAP Secret is invalid!";
  }
  if (Chap->ChapType == ISCSI_CHAP_MUTUAL && (Empty(Chap->ReverseChapName) || Empty(Chap->ReverseChapSecret))) {
    return u"Reverse CHAP Name or Reverse CHAP Secret is invalid!";
  }
  return nullptr;
}
