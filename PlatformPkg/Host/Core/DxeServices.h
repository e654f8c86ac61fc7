// The DXE services table. This machine has no firmware volumes and no global coherency domain to manage:
// the dispatcher answers that nothing is left to dispatch, and the space services say they are unsupported.
#pragma once

#include <Guid/DxeServices.h>

namespace hostfw {

// The table, with its header's CRC set.
EFI_DXE_SERVICES *DxeServicesTable();

}  // namespace hostfw
