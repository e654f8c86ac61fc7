#include "Collation.h"

namespace Collation {
namespace {

// Latin-1 has one letter in each case range that is not a letter pair: the multiplication and division signs.
constexpr CHAR16 kLatin1Times = 0xD7;
constexpr CHAR16 kLatin1Divide = 0xF7;

}  // namespace

CHAR16 ToUpper(CHAR16 Char) {
  if ((Char >= u'a' && Char <= u'z') || (Char >= 0xE0 && Char <= 0xFE && Char != kLatin1Divide)) {
    return CHAR16(Char - 0x20);
  }
  return Char;
}

CHAR16 ToLower(CHAR16 Char) {
  if ((Char >= u'A' && Char <= u'Z') || (Char >= 0xC0 && Char <= 0xDE && Char != kLatin1Times)) {
    return CHAR16(Char + 0x20);
  }
  return Char;
}

INTN EFIAPI StriColl(IN EFI_UNICODE_COLLATION_PROTOCOL *, IN CHAR16 *Str1, IN CHAR16 *Str2) {
  while (*Str1 != u'\0' && ToUpper(*Str1) == ToUpper(*Str2)) {
    ++Str1;
    ++Str2;
  }
  return INTN(ToUpper(*Str1)) - INTN(ToUpper(*Str2));
}

VOID EFIAPI StrLwr(IN EFI_UNICODE_COLLATION_PROTOCOL *, IN OUT CHAR16 *Str) {
  for (; *Str != u'\0'; ++Str) {
    *Str = ToLower(*Str);
  }
}

VOID EFIAPI StrUpr(IN EFI_UNICODE_COLLATION_PROTOCOL *, IN OUT CHAR16 *Str) {
  for (; *Str != u'\0'; ++Str) {
    *Str = ToUpper(*Str);
  }
}

}  // namespace Collation
