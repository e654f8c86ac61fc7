// Controller variable names and iSCSI qualified names.
#include <Library/BaseLib.h>

#include "IScsiNames.h"

EFI_STATUS IscsiMacText(const UINT8 *Mac, UINTN Length, UINT16 VlanId, CHAR16 *Text, UINTN Capacity) {
  static const CHAR16 Digits[] = u"0123456789ABCDEF";
  static const CHAR16 Lower[] = u"0123456789abcdef";
  // Six MAC bytes need 18 characters, and 23 with a VLAN: the backslash and four digits.
  const UINTN Needed = Length * 3 + (VlanId != 0 ? 5 : 0);  // with the NUL in place of the last '-'
  if (Length == 0 || Capacity < Needed) {
    return EFI_BUFFER_TOO_SMALL;
  }
  UINTN At = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Index != 0) {
      Text[At++] = u'-';
    }
    Text[At++] = Digits[Mac[Index] >> 4];
    Text[At++] = Digits[Mac[Index] & 15];
  }
  if (VlanId != 0) {
    Text[At++] = u'\\';
    // Takes the digits from the top down with leading zeros kept, so VLAN 100 (0x64) becomes
    // "0064".
    for (UINTN Shift = 16; Shift != 0; Shift -= 4) {
      Text[At++] = Lower[(VlanId >> (Shift - 4)) & 15];
    }
  }
  Text[At] = u'\0';
  return EFI_SUCCESS;
}

// Works in place and stops at the first character it refuses, so after a failure the part before
// it may already be lowered. An empty name fails the length test at the end.
EFI_STATUS IscsiNormalizeIqn(CHAR8 *Name, UINTN Length) {
  for (UINTN Index = 0; Index < Length; Index++) {
    CHAR8 &C = Name[Index];
    if (C >= 'A' && C <= 'Z') {
      C = static_cast<CHAR8>(C - 'A' + 'a');
    }
    const bool Allowed = (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == ':' || C == '-' || C == '.';
    if (!Allowed) {
      return EFI_PROTOCOL_ERROR;
    }
  }
  return Length >= 4 && AsciiStrnCompare(Name, "iqn.", 4) == 0 ? EFI_SUCCESS : EFI_PROTOCOL_ERROR;
}
