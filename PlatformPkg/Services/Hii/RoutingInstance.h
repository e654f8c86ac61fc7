// The state of one configuration-routing protocol: it finds form sets through whichever HII database
// protocol it was given, ours or the firmware's, by that protocol's public members only.
#pragma once

#include <Protocol/HiiConfigRouting.h>
#include <Protocol/HiiDatabase.h>

#include "Pool.h"

namespace Hii {

inline constexpr UINT64 kRoutingInstanceSignature = 0x4554554F52494948ULL;  // "HIIROUTE"

struct RoutingInstance {
  UINT64 Signature;
  EFI_HII_CONFIG_ROUTING_PROTOCOL Protocol;
  Pool Memory;
  EFI_HII_DATABASE_PROTOCOL *Database;
};

VOID RoutingInitialize(RoutingInstance &Routing, const Pool &Memory, EFI_HII_DATABASE_PROTOCOL *Database);
RoutingInstance *FromConfigRouting(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This);

}  // namespace Hii
