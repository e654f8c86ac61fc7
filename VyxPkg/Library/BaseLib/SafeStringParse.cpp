// Text to numbers, byte arrays, GUIDs and IP addresses. The parsers may leave *Data and *StopAt
// written when they fail; nothing else is written on failure.
#include <Library/BaseMemoryLib.h>

#include "SafeStringInternals.h"

namespace {

// The largest UINTN, used both as the overflow bound and as the value stored when a number does
// not fit.
constexpr UINTN AllOnes = ~UINTN(0);

// Blanks go first, then zeros; a blank after a zero ends the skipping. HexParse depends on the
// zeros being skipped here, as it looks back for the one before an 'x'.
template <typename CharT>
const CharT *SkipBlanksAndZeros(const CharT *String) {
  while (*String == ' ' || *String == '\t') {
    String++;
  }
  while (*String == '0') {
    String++;
  }
  return String;
}

template <typename CharT>
VOID SetStop(CharT **StopAt, const CharT *Where) {
  if (StopAt != nullptr) {
    *StopAt = const_cast<CharT *>(Where);
  }
}

template <typename CharT>
RETURN_STATUS HexParse(const CharT *String, CharT **StopAt, UINTN *Data) {
  SAFE_STRING_CHECK_NOT_NULL(String, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_NOT_NULL(Data, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_PARSE_LENGTH(String);
  // Sets the stop to the start of the text, which is what the early return for a stray 'x'
  // reports.
  SetStop(StopAt, String);
  const CharT *Start = String;
  String = SkipBlanksAndZeros(String);
  // "0x1F" arrives here at the 'x' with a '0' behind it and goes on to give 0x1F. "x1F" succeeds
  // with 0. The comparison with Start comes first so that nothing before the text is read.
  if (*String == 'x' || *String == 'X') {
    // The prefix counts only right behind a '0'.
    if (String == Start || *(String - 1) != '0') {
      *Data = 0;
      return RETURN_SUCCESS;
    }
    String++;
  }
  *Data = 0;
  for (; IsHexDigitChar(static_cast<CHAR16>(*String)); String++) {
    const UINTN Digit = HexDigitValue(static_cast<CHAR16>(*String));
    // Tests for overflow before the multiplication, so nothing wraps. 0x0FFFFFFFFFFFFFFF still
    // takes an F, while 0x1000000000000000 takes no further digit. *StopAt then points at the
    // digit that did not fit.
    if (*Data > ((AllOnes - Digit) >> 4)) {
      *Data = AllOnes;
      SetStop(StopAt, String);
      return RETURN_UNSUPPORTED;
    }
    *Data = (*Data << 4) + Digit;
  }
  SetStop(StopAt, String);
  return RETURN_SUCCESS;
}

// A text without digits succeeds with 0, so a caller that needs a digit must look for one itself,
// as StrParseIpv4Address does.
template <typename CharT>
RETURN_STATUS DecimalParse(const CharT *String, CharT **StopAt, UINTN *Data) {
  SAFE_STRING_CHECK_NOT_NULL(String, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_NOT_NULL(Data, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_PARSE_LENGTH(String);
  SetStop(StopAt, String);
  String = SkipBlanksAndZeros(String);
  *Data = 0;
  for (; *String >= '0' && *String <= '9'; String++) {
    const UINTN Digit = static_cast<UINTN>(*String - '0');
    // The same test for base 10: with 1844674407370955161 read so far, a 5 gives the largest
    // 64-bit value and a 6 is refused.
    if (*Data > DivU64x32(AllOnes - Digit, 10)) {
      *Data = AllOnes;
      SetStop(StopAt, String);
      return RETURN_UNSUPPORTED;
    }
    *Data = *Data * 10 + Digit;
  }
  SetStop(StopAt, String);
  return RETURN_SUCCESS;
}

// Reads Length hexadecimal characters into Length / 2 bytes, text order.
RETURN_STATUS HexBytes(const CHAR16 *String, UINTN Length, UINT8 *Buffer) {
  return StrHexToByteArray(String, Length, Buffer, Length / 2);
}

}  // namespace

BOOLEAN EFIAPI IsHexDigitChar(IN CHAR16 Digit) {
  return (Digit >= '0' && Digit <= '9') || (Digit >= 'A' && Digit <= 'F') || (Digit >= 'a' && Digit <= 'f');
}

// Digit must have passed IsHexDigitChar; other characters are not detected.
UINTN EFIAPI HexDigitValue(IN CHAR16 Digit) {
  if (Digit >= '0' && Digit <= '9') {
    return Digit - '0';
  }
  // Setting bit 0x20 turns upper case into lower: 'B' (0x42) becomes 'b' (0x62), giving 11.
  return (Digit | 0x20) - 'a' + 10;
}

RETURN_STATUS EFIAPI StrHexParseUintnS(IN CONST CHAR16 *String, OUT CHAR16 **StopAt OPTIONAL, OUT UINTN *Data) {
  ASSERT_CHAR16_ALIGNED(String);
  return HexParse(String, StopAt, Data);
}

RETURN_STATUS EFIAPI StrHexParseU64S(IN CONST CHAR16 *String, OUT UINT64 *Data) {
  // The cast of Data below is usable only while both types have the same width.
  static_assert(sizeof(UINT64) == sizeof(UINTN));
  return StrHexParseUintnS(String, nullptr, reinterpret_cast<UINTN *>(Data));
}

RETURN_STATUS EFIAPI StrDecimalParseUintnS(IN CONST CHAR16 *String, OUT CHAR16 **StopAt OPTIONAL, OUT UINTN *Data) {
  ASSERT_CHAR16_ALIGNED(String);
  return DecimalParse(String, StopAt, Data);
}

// The status is dropped: a number too large comes back as all ones, and a text refused by the
// parser's checks as 0.
UINT64 EFIAPI StrDecimalToU64(IN CONST CHAR16 *String) {
  UINTN Value = 0;
  StrDecimalParseUintnS(String, nullptr, &Value);
  return Value;
}

UINTN EFIAPI StrHexToNative(IN CONST CHAR16 *String) {
  UINTN Value = 0;
  StrHexParseUintnS(String, nullptr, &Value);
  return Value;
}

UINT64 EFIAPI StrHexToU64(IN CONST CHAR16 *String) {
  UINT64 Value = 0;
  StrHexParseU64S(String, &Value);
  return Value;
}

UINTN EFIAPI StrDecimalToNative(IN CONST CHAR16 *String) {
  UINTN Value = 0;
  StrDecimalParseUintnS(String, nullptr, &Value);
  return Value;
}

UINTN EFIAPI AsciiHexToUintn(IN CONST CHAR8 *String) {
  UINTN Value = 0;
  // CHAR8 is named because a nullptr argument gives the compiler no type to deduce from.
  HexParse<CHAR8>(String, nullptr, &Value);
  return Value;
}

UINTN EFIAPI AsciiDecimalToUintn(IN CONST CHAR8 *String) {
  UINTN Value = 0;
  DecimalParse<CHAR8>(String, nullptr, &Value);
  return Value;
}

RETURN_STATUS EFIAPI StrHexToByteArray(IN CONST CHAR16 *String, IN UINTN Length, OUT UINT8 *Buffer,
                                       IN UINTN MaxBufferSize) {
  ASSERT_CHAR16_ALIGNED(String);
  SAFE_STRING_CHECK_NOT_NULL(String, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_NOT_NULL(Buffer, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK(Length <= (_gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength), RETURN_INVALID_PARAMETER);
  // Each byte takes two digits, so an odd count cannot be converted.
  SAFE_STRING_CHECK((Length & 0x00000001) == 0, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK(MaxBufferSize >= Length / 2, RETURN_BUFFER_TOO_SMALL);
  // The digits are all checked before the first byte is written. A NUL is no digit, so a text
  // shorter than Length ends the loop there.
  for (UINTN Index = 0; Index < Length; Index++) {
    if (!IsHexDigitChar(String[Index])) {
      return RETURN_UNSUPPORTED;
    }
  }
  for (UINTN Index = 0; Index < Length; Index += 2) {
    // The first digit of a pair is the high half: "1F" gives 0x1F.
    Buffer[Index / 2] = static_cast<UINT8>((HexDigitValue(String[Index]) << 4) | HexDigitValue(String[Index + 1]));
  }
  return RETURN_SUCCESS;
}

RETURN_STATUS EFIAPI StrParseGuid(IN CONST CHAR16 *String, OUT EFI_GUID *Guid) {
  ASSERT_CHAR16_ALIGNED(String);
  SAFE_STRING_CHECK_NOT_NULL(String, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_NOT_NULL(Guid, RETURN_INVALID_PARAMETER);
  // Groups of 8, 4, 4, 4 and 12 digits: the first three are numbers, the last two bytes in text order.
  UINT8 Bytes[sizeof(EFI_GUID)];
  // Offset and Digits count characters of the text; Byte is the group's place in Bytes.
  struct Group {
    UINTN Offset;
    UINTN Digits;
    UINTN Byte;
  };
  // Each Offset skips the dash before it: the first group ends at 8, so the second starts at 9.
  static constexpr Group Groups[] = {{0, 8, 0}, {9, 4, 4}, {14, 4, 6}, {19, 4, 8}, {24, 12, 10}};
  for (const Group &Part : Groups) {
    // Each group ends at a '-', the last one at the 36th character; a text that stops early
    // fails at its NUL, so nothing past it is read.
    if (RETURN_ERROR(HexBytes(String + Part.Offset, Part.Digits, Bytes + Part.Byte))) {
      return RETURN_UNSUPPORTED;
    }
    // HexBytes has found all the digits of the group, so the character read here is at worst the
    // NUL. Text after the 36th character is not looked at.
    if (Part.Offset + Part.Digits < 36 && String[Part.Offset + Part.Digits] != '-') {
      return RETURN_UNSUPPORTED;
    }
  }
  EFI_GUID Parsed;
  // Bytes has the most significant byte first, but UnalignedRead32 reads little-endian: "12345678"
  // is read as 0x78563412 and swapped to 0x12345678.
  Parsed.Data1 = ByteSwap32(UnalignedRead32(Bytes));
  Parsed.Data2 = static_cast<UINT16>((Bytes[4] << 8) | Bytes[5]);
  Parsed.Data3 = static_cast<UINT16>((Bytes[6] << 8) | Bytes[7]);
  CopyMem(Parsed.Data4, Bytes + 8, sizeof(Parsed.Data4));
  GuidCopy(Guid, &Parsed);
  return RETURN_SUCCESS;
}
