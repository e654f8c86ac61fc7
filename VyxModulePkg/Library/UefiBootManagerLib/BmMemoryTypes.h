// The memory-type statistics a boot leaves for the next one.
#pragma once

#include <Uefi.h>

// The pages to reserve next time for one memory type, from what the last boot reserved and this one used.
UINT32 NextMemoryTypePages(UINT32 Previous, UINT32 Current, bool DefaultSettings);
// Writes MemoryTypeInformation from the HOB (previous) and the configuration table (current).
VOID UpdateMemoryTypeInformation();
