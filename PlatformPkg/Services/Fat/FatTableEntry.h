// One entry of an allocation table held in memory: its value, its change, and the marks that end a chain.
// The caller keeps cluster below the layout's clusterCount + 2, which ParseLayout has checked the table holds.
#pragma once

#include "Fat/FatLayout.h"

namespace FatCore {

UINT32 TableEntry(FatType type, const UINT8 *table, UINT32 cluster);
// Sets the entry and says which bytes changed (to be written to every copy of the table).
void SetTableEntry(FatType type, UINT8 *table, UINT32 cluster, UINT32 value, UINTN &at, UINTN &size);
bool EndsChain(FatType type, UINT32 value);
UINT32 ChainEndMark(FatType type);

}  // namespace FatCore
