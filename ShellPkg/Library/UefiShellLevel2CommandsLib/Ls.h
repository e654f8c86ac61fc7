// The pieces of ls: the handler, the directory walk and the time shown for a file.
#pragma once

#include "Level2FileEngines.h"

inline constexpr CONST CHAR16 *kLsCommand = u"ls";

// What the filter of one listing lets through: Attributes and the number of letters given after -a.
struct LS_FILTER {
  UINT64 Attributes;
  UINTN LetterCount;
};

// Lists RootPath's entries that match SearchString and, when Recursive, those of its subdirectories;
// SHELL_NOT_FOUND when nothing was shown anywhere. *Reported tells a failure already reported where it happened.
SHELL_STATUS LsListDirectory(IN BOOLEAN Recursive, IN LS_FILTER Filter, IN BOOLEAN Sfo, IN CONST CHAR16 *RootPath,
                             IN CONST CHAR16 *SearchString, IN INT16 LocalTimeZone, OUT BOOLEAN *Reported);

// Path made absolute with the current directory (when it has no ':'), cleaned, without trailing '*'; in pool.
CHAR16 *LsBuildFullSearchPath(IN CONST CHAR16 *Path);

// Moves Time from its own zone to LocalTimeZone; the zone field keeps its value.
VOID LsShiftTimeToZone(IN OUT EFI_TIME *Time, IN INT16 LocalTimeZone);
