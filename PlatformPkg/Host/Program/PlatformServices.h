// The firmware services written in UEFI terms (PlatformPkg/Services) that hostfw installs at boot, as
// a real firmware's own drivers would.
#pragma once

#include <string>

#include "Core/Machine.h"

namespace hostfw {

bool InstallPlatformServices(Machine &machine, std::string *error);

}  // namespace hostfw
