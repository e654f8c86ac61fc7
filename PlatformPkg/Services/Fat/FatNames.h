// FAT's rules for names above the entries: compared without regard to case, and the characters a new
// name may hold.
#pragma once

#include "Fat/FatDirectory.h"

namespace FatCore {

inline constexpr UINTN kLongestLabel = 11;

CHAR16 FoldCase(CHAR16 c);
bool SameName(FatName a, FatName b);
// Below zero, zero or above as `a` sorts before, with or after `b` without regard to case.
INTN CompareNames(FatName a, FatName b);
// True for a name a new file or directory may have.
bool ValidName(FatName name);
// True for a volume label: short, and none of the characters a short entry refuses.
bool ValidLabel(FatName label);

}  // namespace FatCore
