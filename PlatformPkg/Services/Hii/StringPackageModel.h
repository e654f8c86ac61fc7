// String packages as the database keeps them: parsed from any valid blocks, written back as UCS-2
// blocks (with skips over unused ids) after the package's extended blocks.
#pragma once

#include <Library/HiiPackageBuilder/ByteWriter.h>

#include "HiiInstance.h"

namespace Hii {

EFI_STATUS StringPackageParse(const Pool &P, const UINT8 *Package, UINTN Size, StringPackage **Result);
StringPackage *StringPackageCreate(const Pool &P, const CHAR8 *Language);
VOID StringPackageFree(const Pool &P, StringPackage *Strings);

// Writes the whole package, header included.
VOID StringPackageWrite(const StringPackage &Strings, HiiBuild::ByteWriter &Writer);

StringRecord *StringPackageFind(StringPackage &Strings, EFI_STRING_ID Id);
EFI_STRING_ID StringPackageLastId(const StringPackage &Strings);
// Gives Id the text Text (copied), adding the id when the package lacks it.
EFI_STATUS StringPackageSet(const Pool &P, StringPackage &Strings, EFI_STRING_ID Id, const CHAR16 *Text);

// The length of the primary language, the part before any ';'.
UINTN PrimaryLanguageLength(const CHAR8 *Language);

}  // namespace Hii
