// The devices the command line asks for, attached to a freshly booted machine.
#pragma once

#include "CommandLine.h"
#include "Core/Machine.h"
#include "Devices/Setup/ConsoleDevices.h"
#include "Devices/Setup/DiskDevices.h"

#include <memory>
#include <string>

namespace hostfw {

// Owned by the boot for one run of its machine, and gone before the machine is.
struct AttachedDevices {
  std::unique_ptr<devices::ConsoleDevices> console;
  std::unique_ptr<devices::DiskDevices> disks;
};

// False, with the reason, when a device cannot be set up. The keys belong to the whole run: a key script goes
// on across reboots where it was.
bool AttachDevices(Machine &machine, const CommandLine &line, console::KeySource &keys, AttachedDevices *attached,
                   std::string *error);
// Ends the console's output and writes the screen dump that was asked for; false, with the reason, when it cannot.
bool FinishDevices(AttachedDevices &attached, std::string *error);

}  // namespace hostfw
