// What each part of the library gives back when the shell ends (internal to the library).
#pragma once

#include <Uefi.h>

// Withdraws the names' string package and forgets the registered names.
VOID HandleParsingReleaseNames();
// Forgets every handle number; numbering starts afresh on next use.
VOID HandleParsingReleaseIndices();
