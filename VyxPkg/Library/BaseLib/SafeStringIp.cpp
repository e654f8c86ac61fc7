// IPv4 dotted decimal and IPv6 (the RFC 4291 text form), each with an optional prefix length.
#include <Library/BaseMemoryLib.h>

#include "SafeStringInternals.h"

namespace {

constexpr UINTN Ipv4MaxPrefix = 32;
constexpr UINTN Ipv6MaxPrefix = 128;
constexpr UINTN Ipv6GroupDigits = 4;

BOOLEAN IsDecimalDigit(CHAR16 Character) {
  return Character >= '0' && Character <= '9';
}

// A decimal number at most Limit at String; the end goes to *End.
BOOLEAN ReadBoundedDecimal(const CHAR16 *String, UINTN Limit, const CHAR16 **End, UINTN *Value) {
  CHAR16 *Stop = nullptr;
  // Stop is a local, so *End stays as it was on failure, and a caller may pass its own cursor as
  // both String and End.
  if (RETURN_ERROR(StrDecimalParseUintnS(String, &Stop, Value)) || *Value > Limit) {
    return FALSE;
  }
  *End = Stop;
  return TRUE;
}

}  // namespace

RETURN_STATUS EFIAPI StrParseIpv4Address(IN CONST CHAR16 *String, OUT CHAR16 **StopAt OPTIONAL,
                                         OUT EFI_IPv4_ADDRESS *Address) {
  ASSERT_CHAR16_ALIGNED(String);
  SAFE_STRING_CHECK_NOT_NULL(String, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_NOT_NULL(Address, RETURN_INVALID_PARAMETER);
  // The numbers are collected here first, so Address is written only after the whole text has
  // passed.
  UINT8 Bytes[4];
  const CHAR16 *Cursor = String;
  for (UINTN Index = 0; Index < 4; Index++) {
    UINTN Value = 0;
    // The digit test is needed because the decimal parser skips blanks and reads a text without
    // digits as 0; without it "1..2.3" would pass its empty part. A value such as 256 fails the
    // limit.
    if (!IsDecimalDigit(*Cursor) || !ReadBoundedDecimal(Cursor, 0xFF, &Cursor, &Value)) {
      return RETURN_UNSUPPORTED;
    }
    Bytes[Index] = static_cast<UINT8>(Value);
    // The fourth number needs no dot behind it; whatever follows is left for the prefix loop or
    // for *StopAt.
    if (Index < 3) {
      if (*Cursor != '.') {
        return RETURN_UNSUPPORTED;
      }
      Cursor++;
    }
  }
  // Prefix lengths are checked but not returned; a second one after another '/' is accepted too.
  for (UINTN Prefixes = 0; Prefixes < 2 && *Cursor == '/'; Prefixes++) {
    UINTN Prefix = 0;
    if (!ReadBoundedDecimal(Cursor + 1, Ipv4MaxPrefix, &Cursor, &Prefix)) {
      return RETURN_UNSUPPORTED;
    }
  }
  CopyMem(Address->Addr, Bytes, sizeof(Bytes));
  if (StopAt != nullptr) {
    *StopAt = const_cast<CHAR16 *>(Cursor);
  }
  return RETURN_SUCCESS;
}

RETURN_STATUS EFIAPI StrParseIpv6Address(IN CONST CHAR16 *String, OUT CHAR16 **StopAt OPTIONAL,
                                         OUT EFI_IPv6_ADDRESS *Address) {
  ASSERT_CHAR16_ALIGNED(String);
  SAFE_STRING_CHECK_NOT_NULL(String, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_NOT_NULL(Address, RETURN_INVALID_PARAMETER);
  constexpr UINTN Full = sizeof(EFI_IPv6_ADDRESS);
  // Holds the groups in text order without a gap; AddressIndex is the number of bytes filled.
  UINT8 Bytes[Full] = {};
  UINTN AddressIndex = 0;
  // Full means that no double colon has been seen, since a real gap starts below Full.
  UINTN GapStart = Full;
  BOOLEAN PrefixNext = FALSE;
  const CHAR16 *Cursor = String;
  // Full itself must be let in: after eight groups and a '/', one more round reads the prefix
  // length.
  while (AddressIndex <= Full) {
    if (!IsHexDigitChar(*Cursor)) {
      // Only a double colon (or a leading "::") may stand where a group is expected.
      if (*Cursor != ':' || PrefixNext || GapStart != Full || AddressIndex >= Full) {
        return RETURN_UNSUPPORTED;
      }
      GapStart = AddressIndex;
      Cursor++;
      // At the start of the text both colons are still ahead. After a group the first was already
      // consumed as a separator, so only the second remains.
      if (AddressIndex == 0) {
        if (*Cursor != ':') {
          return RETURN_UNSUPPORTED;
        }
        Cursor++;
      }
    }
    // The text may end right after the double colon, as in "fe80::", or go on with a prefix
    // length.
    if (!IsHexDigitChar(*Cursor)) {
      if (*Cursor != '/') {
        break;
      }
      if (GapStart != AddressIndex) {
        return RETURN_UNSUPPORTED;
      }
    } else if (!PrefixNext) {
      CHAR16 *End = nullptr;
      UINTN Group = 0;
      // The length test counts leading zeros as well: "00001" has a small value but five digits,
      // and is refused.
      if (AddressIndex >= Full || RETURN_ERROR(StrHexParseUintnS(Cursor, &End, &Group)) ||
          static_cast<UINTN>(End - Cursor) > Ipv6GroupDigits) {
        return RETURN_UNSUPPORTED;
      }
      // The high byte goes first, so the group fe80 is stored as FE 80.
      Bytes[AddressIndex] = static_cast<UINT8>(Group >> 8);
      Bytes[AddressIndex + 1] = static_cast<UINT8>(Group);
      AddressIndex += 2;
      Cursor = End;
    } else {
      UINTN Prefix = 0;
      const CHAR16 *End = nullptr;
      if (!ReadBoundedDecimal(Cursor, Ipv6MaxPrefix, &End, &Prefix) || End == Cursor) {
        return RETURN_UNSUPPORTED;
      }
      Cursor = End;
      break;
    }
    if (*Cursor == '/') {
      PrefixNext = TRUE;
      Cursor++;
    } else if (*Cursor == ':' && AddressIndex < Full) {
      Cursor++;
    } else {
      break;
    }
  }
  // Either all 16 bytes are given and there is no gap, or fewer are given and there is one. "1:2"
  // fills 4 bytes without a gap and is refused; so are eight groups with a double colon.
  if ((AddressIndex == Full) != (GapStart == Full)) {
    return RETURN_UNSUPPORTED;
  }
  // The groups after the double colon move to the end; the gap between is zeros.
  UINT8 Result[Full] = {};
  // For "fe80::1" Bytes starts FE 80 00 01, GapStart is 2 and AddressIndex 4: two bytes stay in
  // front and the other two move to offset 14.
  CopyMem(Result, Bytes, GapStart < AddressIndex ? GapStart : AddressIndex);
  if (GapStart < AddressIndex) {
    CopyMem(Result + Full - (AddressIndex - GapStart), Bytes + GapStart, AddressIndex - GapStart);
  }
  CopyMem(Address->Addr, Result, Full);
  if (StopAt != nullptr) {
    *StopAt = const_cast<CHAR16 *>(Cursor);
  }
  return RETURN_SUCCESS;
}
