// Plain NUL-terminated strings: lengths, sizes, comparisons and search.
#include "BaseLibInternals.h"

UINTN EFIAPI StrLen(IN CONST CHAR16 *String) {
  ASSERT_NOT_NULL(String);
  ASSERT_CHAR16_ALIGNED(String);
  UINTN Length = 0;
  for (; String[Length] != 0; Length++) {
    // Runs only for non-zero characters, so a string of exactly the maximum length passes, and one
    // character more asserts.
    ASSERT(Length < _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength);
  }
  return Length;
}

UINTN EFIAPI StrSize(IN CONST CHAR16 *String) {
  // In bytes, terminator included: two characters give (2 + 1) * 2 = 6.
  return (StrLen(String) + 1) * sizeof(*String);
}

UINTN EFIAPI AsciiStrLen(IN CONST CHAR8 *String) {
  ASSERT_NOT_NULL(String);
  UINTN Length = 0;
  for (; String[Length] != 0; Length++) {
    ASSERT(Length < _gPcd_FixedAtBuild_PcdMaximumAsciiStringLength);
  }
  return Length;
}

UINTN EFIAPI AsciiStrSize(IN CONST CHAR8 *String) {
  return AsciiStrLen(String) + 1;
}

INTN EFIAPI AsciiStrCompare(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString) {
  // The size is at least 1 for the terminator; the useful checks are those AsciiStrLen makes on
  // the way, for null and for length.
  ASSERT(AsciiStrSize(FirstString) != 0);
  ASSERT(AsciiStrSize(SecondString) != 0);
  // Testing one string for its end is enough: if the other ends first, the characters differ and
  // the loop stops.
  while (*FirstString != 0 && *FirstString == *SecondString) {
    FirstString++;
    SecondString++;
  }
  // Going through UINT8 keeps bytes above 0x7F positive where CHAR8 is signed: 0xE9 against 'z'
  // gives 233 - 122 = 111.
  return static_cast<INTN>(static_cast<UINT8>(*FirstString)) - static_cast<INTN>(static_cast<UINT8>(*SecondString));
}

INTN EFIAPI StrCompare(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString) {
  ASSERT_STR_SIZE(FirstString);
  ASSERT_STR_SIZE(SecondString);
  while (*FirstString != 0 && *FirstString == *SecondString) {
    FirstString++;
    SecondString++;
  }
  return static_cast<INTN>(*FirstString) - static_cast<INTN>(*SecondString);
}

INTN EFIAPI StrnCompare(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString, IN UINTN Length) {
  // Comes before the checks, so a zero length accepts even null pointers.
  if (Length == 0) {
    return 0;
  }
  ASSERT_STR_SIZE(FirstString);
  ASSERT_STR_SIZE(SecondString);
  ASSERT(Length <= _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength);
  // Stopping at Length 1, not 0, leaves both pointers on the last character allowed to count.
  // "abc" and "abd" with Length 2 stop at 'b' and give 0.
  while (*FirstString != 0 && *SecondString != 0 && *FirstString == *SecondString && Length > 1) {
    FirstString++;
    SecondString++;
    Length--;
  }
  return static_cast<INTN>(*FirstString) - static_cast<INTN>(*SecondString);
}

CHAR16 *EFIAPI StrStr(IN CONST CHAR16 *String, IN CONST CHAR16 *SearchString) {
  ASSERT_STR_SIZE(String);
  ASSERT_STR_SIZE(SearchString);
  // The loop below never runs for an empty String, so an empty search string has to match here.
  if (*SearchString == 0) {
    return const_cast<CHAR16 *>(String);
  }
  for (; *String != 0; String++) {
    const CHAR16 *Haystack = String;
    const CHAR16 *Needle = SearchString;
    while (*Needle != 0 && *Haystack == *Needle) {
      Haystack++;
      Needle++;
    }
    if (*Needle == 0) {
      return const_cast<CHAR16 *>(String);
    }
    // The text ran out within a partial match, so later starts have even fewer characters left:
    // "abc" in "xab" ends at the 'a'.
    if (*Haystack == 0) {
      return nullptr;
    }
  }
  return nullptr;
}

INTN EFIAPI AsciiStrnCompare(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString, IN UINTN Length) {
  if (Length == 0) {
    return 0;
  }
  ASSERT_ASCII_STR_SIZE(FirstString);
  ASSERT_ASCII_STR_SIZE(SecondString);
  ASSERT(Length <= _gPcd_FixedAtBuild_PcdMaximumAsciiStringLength);
  const auto *First = reinterpret_cast<const UINT8 *>(FirstString);
  const auto *Second = reinterpret_cast<const UINT8 *>(SecondString);
  while (*First != 0 && *Second != 0 && *First == *Second && Length > 1) {
    First++;
    Second++;
    Length--;
  }
  return static_cast<INTN>(*First) - static_cast<INTN>(*Second);
}

namespace {

constexpr UINT8 AsciiUpper(UINT8 Character) {
  // Letters move down by 32; other bytes, including those above 0x7F, stay as they are.
  return (Character >= 'a' && Character <= 'z') ? static_cast<UINT8>(Character - ('a' - 'A')) : Character;
}

}  // namespace

INTN EFIAPI AsciiStriCompare(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString) {
  ASSERT_ASCII_STR_SIZE(FirstString);
  ASSERT_ASCII_STR_SIZE(SecondString);
  const auto *First = reinterpret_cast<const UINT8 *>(FirstString);
  const auto *Second = reinterpret_cast<const UINT8 *>(SecondString);
  // Folding to upper case also decides the order: '_' against 'a' gives 95 - 65 = 30, where
  // AsciiStrCompare gives -2.
  while (*First != 0 && AsciiUpper(*First) == AsciiUpper(*Second)) {
    First++;
    Second++;
  }
  return static_cast<INTN>(AsciiUpper(*First)) - static_cast<INTN>(AsciiUpper(*Second));
}
