#include "Collation.h"

namespace Collation {
namespace {

// Characters a FAT short name may not hold besides controls and everything outside ASCII.
bool IsFatCharacter(CHAR16 Char) {
  if (Char <= 0x20 || Char >= 0x7F) {
    return false;
  }
  for (const CHAR8 *Bad = "\"*+,/:;<=>?[\\]|"; *Bad != '\0'; ++Bad) {
    if (Char == CHAR16(*Bad)) {
      return false;
    }
  }
  return true;
}

}  // namespace

VOID EFIAPI FatToStr(IN EFI_UNICODE_COLLATION_PROTOCOL *, IN UINTN FatSize, IN CHAR8 *Fat, OUT CHAR16 *String) {
  for (; FatSize > 0 && *Fat != '\0'; --FatSize) {
    *String++ = CHAR16(UINT8(*Fat++));
  }
  *String = u'\0';
}

// Blanks and periods are dropped, as a short name stores neither; other unusable characters become '_'.
BOOLEAN EFIAPI StrToFat(IN EFI_UNICODE_COLLATION_PROTOCOL *, IN CHAR16 *String, IN UINTN FatSize, OUT CHAR8 *Fat) {
  BOOLEAN Substituted = FALSE;
  for (; *String != u'\0' && FatSize > 0; ++String) {
    if (*String == u'.' || *String == u' ') {
      continue;
    }
    if (IsFatCharacter(*String)) {
      *Fat++ = CHAR8(ToUpper(*String));
    } else {
      *Fat++ = '_';
      Substituted = TRUE;
    }
    --FatSize;
  }
  return Substituted;
}

}  // namespace Collation
