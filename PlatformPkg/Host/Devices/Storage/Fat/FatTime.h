// The host's clock, for the stamps FAT entries get.
#pragma once

#include <Uefi.h>

namespace hostfw::storage::fat {

EFI_TIME NowUtc();

}  // namespace hostfw::storage::fat
