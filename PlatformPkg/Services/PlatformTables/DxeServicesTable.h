// A DXE services table for a machine with no firmware volumes to dispatch and no global coherency domain
// that we manage: the dispatcher answers that nothing is left, the space services that they are unsupported.
#pragma once

#include <Guid/DxeServices.h>

// The table, with its header's CRC computed through BootServices on first use.
EFI_DXE_SERVICES *PlatformDxeServicesTable(IN EFI_BOOT_SERVICES *BootServices);
