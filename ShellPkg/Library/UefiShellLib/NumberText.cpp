/*
 * Checks and converts decimal or hexadecimal text to unsigned integers. ShellTextToUint64 tests
 * the text, skips leading blanks, tests again, picks the radix and hands over to ConvertHex or
 * ConvertDecimal, which share the overflow-checked loop in Accumulate. ShellTextToUintn and
 * ShellIsValidNumber are thin layers on top of it. The converters do not report stray characters
 * themselves, so the text must have passed ShellIsNumberText first.
 */
#include <Library/ShellLib.h>

namespace {

bool IsDecimal(CHAR16 Char) {
  return Char >= u'0' && Char <= u'9';
}

// Char must be a hex digit. Setting bit 0x20 folds the case, so 'F' and 'f' both give 102 - 97 +
// 10 = 15.
UINTN DigitValue(CHAR16 Char) {
  if (IsDecimal(Char)) {
    return UINTN(Char - u'0');
  }
  return UINTN(Char | 0x20) - UINTN(u'a') + 10;
}

CONST CHAR16 *SkipBlanks(CONST CHAR16 *Text) {
  while (*Text == u' ' || *Text == u'\t') {
    ++Text;
  }
  return Text;
}

// Both conversions: Radix 16 or 10; Limit is the largest value that may still take another digit.
EFI_STATUS Accumulate(CONST CHAR16 *Text, UINTN Radix, BOOLEAN StopAtSpace, UINT64 *Result) {
  UINT64 Value = 0;
  for (; Radix == 16 ? ShellIsHexDigitChar(*Text) : IsDecimal(*Text); ++Text) {
    const UINT64 Digit = DigitValue(*Text);
    // Solved for Value so that Value * Radix + Digit cannot wrap. Decimal 18446744073709551615
    // just fits: at its last 5 the limit is 1844674407370955161, equal to Value; a last 6 lowers
    // the limit by one and fails.
    const UINT64 Limit = Radix == 16 ? (~UINT64(0) - Digit) >> 4 : (~UINT64(0) - Digit) / 10;
    if (Value > Limit) {
      *Result = Value;
      return EFI_DEVICE_ERROR;
    }
    Value = Value * Radix + Digit;
    if (StopAtSpace && Text[1] == u' ') {
      break;
    }
  }
  *Result = Value;
  return EFI_SUCCESS;
}

EFI_STATUS ConvertHex(CONST CHAR16 *Text, BOOLEAN StopAtSpace, UINT64 *Result) {
  Text = SkipBlanks(Text);
  while (*Text == u'0') {
    ++Text;
  }
  if (*Text == u'x' || *Text == u'X') {
    ++Text;
  }
  if (*Text == u' ') {
    *Result = 0;
    return EFI_INVALID_PARAMETER;
  }
  return Accumulate(Text, 16, StopAtSpace, Result);
}

EFI_STATUS ConvertDecimal(CONST CHAR16 *Text, BOOLEAN StopAtSpace, UINT64 *Result) {
  Text = SkipBlanks(Text);
  while (*Text == u'0') {
    ++Text;
  }
  if (StopAtSpace && *Text == u' ') {
    *Result = 0;
    return EFI_SUCCESS;
  }
  return Accumulate(Text, 10, StopAtSpace, Result);
}

}  // namespace

BOOLEAN EFIAPI ShellIsHexDigitChar(IN CHAR16 Char) {
  return IsDecimal(Char) || (Char >= u'A' && Char <= u'F') || (Char >= u'a' && Char <= u'f');
}

BOOLEAN EFIAPI ShellIsNumberText(IN CONST CHAR16 *String, IN BOOLEAN ForceHex, IN BOOLEAN StopAtSpace,
                                 IN BOOLEAN TimeNumbers) {
  if (String == nullptr) {
    return FALSE;
  }
  if (*String == u'-') {
    ++String;
  }
  // Refuses "" and a lone "-". Text of zeros only passes, since the loop below then finds nothing
  // to refuse.
  if (*String == u'\0') {
    return FALSE;
  }
  bool Zeros = false;
  while (*String == u'0') {
    ++String;
    Zeros = true;
  }
  bool Hex = ForceHex != FALSE;
  if (*String == u'x' || *String == u'X') {
    // The prefix needs a zero: "0x1F" passes, "x1F" does not.
    if (!Zeros) {
      return FALSE;
    }
    ++String;
    Hex = true;
  }
  for (; *String != u'\0' && !(StopAtSpace && *String == u' '); ++String) {
    if (TimeNumbers && *String == u':') {
      continue;
    }
    if (Hex ? !ShellIsHexDigitChar(*String) : !IsDecimal(*String)) {
      return FALSE;
    }
  }
  return TRUE;
}

EFI_STATUS EFIAPI ShellTextToUint64(IN CONST CHAR16 *String, OUT UINT64 *Value OPTIONAL, IN BOOLEAN ForceHex,
                                    IN BOOLEAN StopAtSpace) {
  BOOLEAN Hex = ForceHex;
  if (!ShellIsNumberText(String, ForceHex, StopAtSpace, FALSE)) {
    // "1F" fails as decimal and is then taken as hex without a prefix, while "10" stays ten unless
    // ForceHex is set.
    if (ForceHex || !ShellIsNumberText(String, TRUE, StopAtSpace, FALSE)) {
      return EFI_INVALID_PARAMETER;
    }
    Hex = TRUE;
  }
  CONST CHAR16 *Text = SkipBlanks(String);
  // With StopAtSpace the first test ends at a leading space, so " zz" gets through it; this one
  // looks at the text behind the blanks.
  if (*Text == u'\0' || !ShellIsNumberText(Text, Hex, StopAtSpace, FALSE)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT64 Result = 0;
  EFI_STATUS Status;
  if (Hex || (Text[0] == u'0' && (Text[1] == u'x' || Text[1] == u'X'))) {
    Status = ConvertHex(Text, StopAtSpace, &Result);
  } else {
    // A leading '-' passes the number test but converts to 0, as the callers expect of this conversion.
    Status = ConvertDecimal(Text, StopAtSpace, &Result);
  }
  // EFI_NOT_FOUND means here that the number converts but has nowhere to go; ShellIsValidNumber
  // depends on this status.
  if (Value == nullptr) {
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  *Value = Result;
  return Status;
}

// Reads up to the first space after the number, so "12 34" gives 12. Failure, a null String
// included, returns all ones, which a caller cannot tell from that same number written out.
UINTN EFIAPI ShellTextToUintn(IN CONST CHAR16 *String) {
  UINT64 Value = 0;
  const BOOLEAN Hex = !ShellIsNumberText(String, FALSE, TRUE, FALSE);
  if (EFI_ERROR(ShellTextToUint64(String, &Value, Hex, TRUE))) {
    return UINTN(-1);
  }
  return UINTN(Value);
}

// A value too large for 64 bits is refused as well, because the conversion is really run.
BOOLEAN EFIAPI ShellIsValidNumber(IN CONST CHAR16 *String, IN BOOLEAN ForceHex) {
  return ShellTextToUint64(String, nullptr, ForceHex, FALSE) == EFI_NOT_FOUND;
}
