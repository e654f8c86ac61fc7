// The 8.3 names of short directory entries: which names fit one exactly, the numbered alias of a long
// name, the checksum long-name entries carry, and the name a short entry spells.
#pragma once

#include "Fat/FatEntry.h"

namespace FatCore {

inline constexpr UINTN kShortNameSize = 11;     // eight of base, three of extension, blank-padded
inline constexpr UINTN kShortNameLongest = 12;  // as text: "BASENAME.EXT"

UINT8 ShortNameChecksum(const UINT8 *shortName);
// True, with its 8.3 form, for a name that needs no long name: upper case, fitting, allowed characters.
bool ExactShortName(const CHAR16 *name, UINTN length, UINT8 *shortName);
// The numbered 8.3 alias (NAME~1.EXT) of a long name; `tail` is the number.
void AliasShortName(const CHAR16 *name, UINTN length, UINT32 tail, UINT8 *shortName);
// The name a short entry spells, with its lower-case flags applied; its length.
UINTN ShortEntryName(const RawEntry &entry, CHAR16 (&name)[kShortNameLongest]);

}  // namespace FatCore
