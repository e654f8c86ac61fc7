// The names of EFI status codes, for messages.
#pragma once

#include <Uefi.h>

#include <string>

namespace hostfw {

// "EFI_NOT_FOUND", "EFI_WARN_STALE_DATA", or the value in hexadecimal for a code without a name.
std::string StatusName(EFI_STATUS status);

}  // namespace hostfw
