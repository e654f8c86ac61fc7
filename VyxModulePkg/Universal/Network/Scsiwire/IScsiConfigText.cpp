// Text forms of the settings, as the form shows them and as they are typed.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>

#include "IScsiConfigText.h"

namespace {

// Converts between the binary settings and their texts, and between the form's 16-bit characters
// and stored 8-bit ones. The parsers walk the text once and check as they go, while the writers
// put a terminator at the end and rely on the caller for a large enough buffer. No state is kept
// between calls.
constexpr CHAR16 kHexDigits[] = u"0123456789ABCDEF";

// Accepts both letter cases. The terminator gives -1 like any other non-digit, which is what stops
// the parsers at the end of a short text.
INTN HexValue(CHAR16 C) {
  if (C >= '0' && C <= '9') {
    return C - '0';
  }
  if (C >= 'a' && C <= 'f') {
    return C - 'a' + 10;
  }
  if (C >= 'A' && C <= 'F') {
    return C - 'A' + 10;
  }
  return -1;
}

// Writes no terminator and returns the length, so that the caller can append. Digits come out
// lowest first and are then reversed; the buffer of three limits Value to 999, enough for an
// address byte. The do loop makes 0 come out as "0".
UINTN PutDecimal(CHAR16 *Text, UINTN Value) {
  UINTN Length = 0;
  CHAR16 Reversed[3];
  do {
    Reversed[Length++] = CHAR16(u'0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  for (UINTN Index = 0; Index < Length; ++Index) {
    Text[Index] = Reversed[Length - 1 - Index];
  }
  return Length;
}

}  // namespace

// Parts are collected locally and copied at the end, so Ip is unchanged on failure. For example,
// "10..0.5" gives 10.0.0.5.
EFI_STATUS IscsiParseIp4(const CHAR8 *Text, EFI_IPv4_ADDRESS *Ip) {
  UINT8 Parts[4] = {};
  UINTN Part = 0;
  UINTN Value = 0;
  for (const CHAR8 *At = Text;; ++At) {
    if (*At >= '0' && *At <= '9') {
      Value = Value * 10 + UINTN(*At - '0');
      // Checking after each digit also keeps a long run of digits from overflowing Value.
      if (Value > 255) {
        return EFI_INVALID_PARAMETER;
      }
      continue;
    }
    if (*At != '.' && *At != '\0') {
      return EFI_INVALID_PARAMETER;
    }
    // In "1.2.3.4." the last '.' stores the fourth part and the terminator then ends the loop; in
    // "1.2.3.4.5" the character before the terminator is '5', so the text is refused.
    if (Part == 4) {  // only one '.' may follow the fourth part
      if (*At == '\0' && At[-1] == '.') {
        break;
      }
      return EFI_INVALID_PARAMETER;
    }
    Parts[Part++] = UINT8(Value);
    Value = 0;
    if (*At == '\0') {
      break;
    }
  }
  if (Part != 4) {
    return EFI_INVALID_PARAMETER;
  }
  CopyMem(Ip->Addr, Parts, sizeof(Parts));
  return EFI_SUCCESS;
}

VOID IscsiIp4Text(const EFI_IPv4_ADDRESS *Ip, CHAR16 *Text) {
  UINTN At = 0;
  for (UINTN Index = 0; Index < 4; ++Index) {
    if (Index != 0) {
      Text[At++] = u'.';
    }
    At += PutDecimal(Text + At, Ip->Addr[Index]);
  }
  Text[At] = u'\0';
}

// "4752-3A4F" gives the bytes 47 52 3A 4F followed by four zeros. An empty text is LUN 0.
EFI_STATUS IscsiParseLun(const CHAR8 *Text, UINT8 *Lun) {
  ZeroMem(Lun, 8);
  UINTN Group = 0;
  UINTN Digits = 0;
  UINT16 Value = 0;
  for (const CHAR8 *At = Text;; ++At) {
    if (*At == '-' || *At == '\0') {
      // A group may be empty only at the end of the text, so "4186-" is accepted and "4186--9" is
      // not.
      if (*At == '-' && Digits == 0) {
        return EFI_INVALID_PARAMETER;
      }
      if (Digits != 0) {
        Lun[2 * Group] = UINT8(Value >> 8);
        Lun[2 * Group + 1] = UINT8(Value);
        ++Group;
      }
      if (*At == '\0') {
        return EFI_SUCCESS;
      }
      Digits = 0;
      Value = 0;
      continue;
    }
    const INTN Digit = HexValue(*At);
    // Refuses a fifth digit in a group and any digit after four finished groups, which keeps the
    // writes within the eight bytes.
    if (Digit < 0 || Digits == 4 || Group == 4) {
      // Earlier groups may already have been stored, so a failure clears them again.
      ZeroMem(Lun, 8);
      return EFI_INVALID_PARAMETER;
    }
    Value = UINT16(Value << 4 | UINT16(Digit));
    ++Digits;
  }
}

VOID IscsiLunText(const UINT8 *Lun, CHAR16 *Text) {
  UINTN At = 0;
  UINTN Kept = 1;  // the text up to the last group that is not zero, at least the first
  for (UINTN Group = 0; Group < 4; ++Group) {
    if (Group != 0) {
      Text[At++] = u'-';
    }
    const UINT16 Value = UINT16(Lun[2 * Group] << 8 | Lun[2 * Group + 1]);
    BOOLEAN Started = FALSE;
    for (INTN Shift = 12; Shift >= 0; Shift -= 4) {
      const UINTN Digit = (Value >> Shift) & 15;
      // The lowest digit is always written, so a zero group still shows as "0".
      Started = Started || Digit != 0 || Shift == 0;
      if (Started) {
        Text[At++] = kHexDigits[Digit];
      }
    }
    // Groups 4186, 0009, 0, 0 are written as "4186-9-0-0" and cut to "4186-9". A zero group
    // between others stays, as in "1-0-2".
    if (Value != 0 || Group == 0) {
      Kept = At;
    }
  }
  Text[Kept] = u'\0';
}

VOID IscsiIsidText(const UINT8 *Isid, CHAR16 *Text) {
  for (UINTN Index = 0; Index < 6; ++Index) {
    Text[2 * Index] = kHexDigits[Isid[Index] >> 4];
    Text[2 * Index + 1] = kHexDigits[Isid[Index] & 15];
  }
  Text[12] = u'\0';
}

EFI_STATUS IscsiParseIsidTail(const CHAR16 *Text, UINT8 *Isid) {
  UINT8 Tail[3] = {};
  for (UINTN Index = 0; Index < 6; ++Index) {
    const INTN Digit = HexValue(Text[Index]);
    if (Digit < 0) {
      return EFI_INVALID_PARAMETER;
    }
    // Two digits make a byte, the first moving into the high half: "F07901" becomes F0 79 01.
    Tail[Index / 2] = UINT8(Tail[Index / 2] << 4 | Digit);
  }
  if (Text[6] != u'\0') {
    return EFI_INVALID_PARAMETER;
  }
  CopyMem(Isid + 3, Tail, sizeof(Tail));
  return EFI_SUCCESS;
}

// Capacity must be at least 1, since the terminator is written even for an empty text.
EFI_STATUS IscsiCopyNarrow(const CHAR16 *Source, UINTN SourceSize, CHAR8 *Destination, UINTN Capacity) {
  UINTN Length = 0;
  for (; Length < SourceSize && Source[Length] != u'\0'; ++Length) {
    if (Source[Length] > 0xFF || Length + 1 >= Capacity) {
      Destination[0] = '\0';
      return Source[Length] > 0xFF ? EFI_INVALID_PARAMETER : EFI_BUFFER_TOO_SMALL;
    }
    Destination[Length] = CHAR8(Source[Length]);
  }
  Destination[Length] = '\0';
  return EFI_SUCCESS;
}

// Unlike the narrow copy, this one cuts a text that is too long and reports nothing.
VOID IscsiCopyWide(const CHAR8 *Source, UINTN SourceSize, CHAR16 *Destination, UINTN Capacity) {
  UINTN Length = 0;
  for (; Length < SourceSize && Length + 1 < Capacity && Source[Length] != '\0'; ++Length) {
    // Going through UINT8 keeps a byte such as 0xE9 as 0x00E9 where CHAR8 is signed, instead of
    // extending its sign.
    Destination[Length] = CHAR16(UINT8(Source[Length]));
  }
  Destination[Length] = u'\0';
}

BOOLEAN IscsiParsePort(const CHAR8 *Text, UINT16 *Port) {
  UINT32 Value = 0;
  for (const CHAR8 *At = Text; *At != '\0'; ++At) {
    if (*At < '0' || *At > '9') {
      return FALSE;
    }
    Value = Value * 10 + UINT32(*At - '0');
    if (Value > 0xFFFF) {
      return FALSE;
    }
  }
  // Catches both an empty text and one made only of zeros.
  if (Value == 0) {
    return FALSE;
  }
  *Port = UINT16(Value);
  return TRUE;
}
