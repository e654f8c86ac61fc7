// The collation protocol the compare functions share, located on first use and kept for the image's life.
#pragma once

#include <Protocol/UnicodeCollation.h>

// NULL only after a location failure has been reported.
EFI_UNICODE_COLLATION_PROTOCOL *SortCollation();
