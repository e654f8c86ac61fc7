// The devices the command line asks for, attached to a freshly booted machine.
#pragma once

#include "CommandLine.h"
#include "Core/Machine.h"

#include <string>

namespace hostfw {

// False, with the reason, when a device cannot be set up.
bool AttachDevices(Machine &machine, const CommandLine &line, std::string *error);

}  // namespace hostfw
