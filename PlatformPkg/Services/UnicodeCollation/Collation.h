// The members of the collation protocol, one family per source file.
#pragma once

#include <Protocol/UnicodeCollation.h>

namespace Collation {

// Latin letters of the ASCII and Latin-1 ranges; every other character maps to itself.
CHAR16 ToUpper(CHAR16 Char);
CHAR16 ToLower(CHAR16 Char);

INTN EFIAPI StriColl(IN EFI_UNICODE_COLLATION_PROTOCOL *This, IN CHAR16 *Str1, IN CHAR16 *Str2);
VOID EFIAPI StrLwr(IN EFI_UNICODE_COLLATION_PROTOCOL *This, IN OUT CHAR16 *Str);
VOID EFIAPI StrUpr(IN EFI_UNICODE_COLLATION_PROTOCOL *This, IN OUT CHAR16 *Str);
BOOLEAN EFIAPI MetaiMatch(IN EFI_UNICODE_COLLATION_PROTOCOL *This, IN CHAR16 *String, IN CHAR16 *Pattern);
VOID EFIAPI FatToStr(IN EFI_UNICODE_COLLATION_PROTOCOL *This, IN UINTN FatSize, IN CHAR8 *Fat, OUT CHAR16 *String);
BOOLEAN EFIAPI StrToFat(IN EFI_UNICODE_COLLATION_PROTOCOL *This, IN CHAR16 *String, IN UINTN FatSize, OUT CHAR8 *Fat);

}  // namespace Collation
