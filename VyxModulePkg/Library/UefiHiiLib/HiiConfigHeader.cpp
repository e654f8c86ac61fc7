// The configuration header of the image's storage and the comparison of configuration strings.
#include <Library/HiiConfigLib.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>

namespace {

// Builds the configuration header of the storage as text and compares named sections of such
// strings. The builder sizes the whole header up front and then moves a cursor through it, and
// since the append helpers check no bounds, that size must cover every character they write. The
// header match builds a header of its own without a path and runs the section comparison on the
// GUID and the name.
constexpr UINTN FixedCharacters = 50;

// Writes Value as Digits hex digits at Cursor and answers the position after them.
CHAR16 *AppendHex(CHAR16 *Cursor, UINTN Value, UINTN Digits) {
  // The size passed has room for a terminator, which the next append overwrites.
  UnicodeValueToTextS(Cursor, (Digits + 1) * sizeof(CHAR16), PRINT_ZERO_PAD | PRINT_RADIX_HEX, INT64(Value), Digits);
  return Cursor + Digits;
}

// Leaves the text unterminated; the builder writes the final zero itself.
CHAR16 *AppendText(CHAR16 *Cursor, const CHAR16 *Text) {
  while (*Text != 0) {
    *Cursor++ = *Text++;
  }
  return Cursor;
}

// Hex digits inside values are lower case; the part names stay as they are.
void LowerCaseValues(CHAR16 *Text) {
  // Without this state the letters A to F in the part names would change too, and NAME would
  // become NaMe.
  bool InValue = false;
  for (; *Text != 0; ++Text) {
    if (*Text == u'=') {
      InValue = true;
    } else if (*Text == u'&') {
      InValue = false;
    } else if (InValue && *Text >= u'A' && *Text <= u'F') {
      *Text = CHAR16(*Text - u'A' + u'a');
    }
  }
}

// The part of a configuration string from Start up to (not including) Stop, or false.
bool Section(const CHAR16 *String, const CHAR16 *Start, const CHAR16 *Stop, const CHAR16 **Begin, UINTN *Length) {
  const CHAR16 *Found = StrStr(String, Start);
  if (Found == nullptr) {
    return false;
  }
  // The search for Stop begins at the section found, so an earlier Stop does not count. The
  // section includes the Start text.
  const CHAR16 *End = StrStr(Found, Stop);
  if (End == nullptr) {
    return false;
  }
  *Begin = Found;
  *Length = UINTN(End - Found);
  return true;
}

}  // namespace

// Without a handle the header ends in an empty PATH, while a handle that has no device path gives
// null. The caller frees the result.
EFI_STRING EFIAPI HiiBuildConfigHeader(IN EFI_HANDLE DriverHandle OPTIONAL) {
  const EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  UINTN PathSize = 0;
  if (DriverHandle != nullptr) {
    Path = GetHandleDevicePath(DriverHandle);
    if (Path == nullptr) {
      return nullptr;
    }
    PathSize = GetDevicePathSize(Path);
  }
  const UINTN NameLength = StrLen(gHiiConfigVarStoreName);
  // The fixed 50 are GUID= (5), 32 GUID digits, &NAME= and &PATH= (6 each) and the terminator. A
  // name character takes 4 digits and a path byte 2.
  auto *Header =
      static_cast<CHAR16 *>(PoolAllocZero((FixedCharacters + 4 * NameLength + 2 * PathSize) * sizeof(CHAR16)));
  if (Header == nullptr) {
    return nullptr;
  }
  CHAR16 *Cursor = AppendText(Header, u"GUID=");
  const auto *GuidBytes = reinterpret_cast<const UINT8 *>(&gHiiConfigVarStoreGuid);
  // The bytes go out in memory order, so a GUID that starts with 12345678 gives 78563412.
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); ++Index) {
    Cursor = AppendHex(Cursor, GuidBytes[Index], 2);
  }
  Cursor = AppendText(Cursor, u"&NAME=");
  for (UINTN Index = 0; Index < NameLength; ++Index) {
    Cursor = AppendHex(Cursor, gHiiConfigVarStoreName[Index], 4);
  }
  Cursor = AppendText(Cursor, u"&PATH=");
  const auto *PathBytes = reinterpret_cast<const UINT8 *>(Path);
  for (UINTN Index = 0; Index < PathSize; ++Index) {
    Cursor = AppendHex(Cursor, PathBytes[Index], 2);
  }
  *Cursor = 0;
  LowerCaseValues(Header);
  return Header;
}

BOOLEAN EFIAPI HiiConfigSectionEquals(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString,
                                      IN CONST CHAR16 *StartSearchString, IN CONST CHAR16 *StopSearchString) {
  ASSERT(FirstString != nullptr && SecondString != nullptr && StartSearchString != nullptr &&
         StopSearchString != nullptr);
  const CHAR16 *First = nullptr;
  const CHAR16 *Second = nullptr;
  UINTN FirstLength = 0;
  UINTN SecondLength = 0;
  // A section missing from either string makes them unequal, even when both lack it.
  if (!Section(FirstString, StartSearchString, StopSearchString, &First, &FirstLength) ||
      !Section(SecondString, StartSearchString, StopSearchString, &Second, &SecondLength)) {
    return FALSE;
  }
  // Comparing the lengths first keeps a section from matching one that it only begins.
  return FirstLength == SecondLength && StrnCompare(First, Second, FirstLength) == 0;
}

// The path is not compared, but ConfigHdr must contain &PATH= because that text ends the name
// section.
BOOLEAN EFIAPI HiiConfigHeaderMatches(IN CONST CHAR16 *ConfigHdr) {
  ASSERT_NOT_NULL(ConfigHdr);
  CHAR16 *Own = HiiBuildConfigHeader(nullptr);
  if (Own == nullptr) {
    return FALSE;
  }
  const bool Matches = HiiConfigSectionEquals(ConfigHdr, Own, u"GUID=", u"&NAME=") &&
                       HiiConfigSectionEquals(ConfigHdr, Own, u"&NAME=", u"&PATH=");
  PoolFree(Own);
  return Matches;
}
