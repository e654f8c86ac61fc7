// The devices the command line asks for, attached to a freshly booted machine.
#pragma once

#include "CommandLine.h"
#include "Core/Machine.h"
#include "Devices/Setup/ConsoleDevices.h"
#include "Devices/Setup/DiskDevices.h"

#include <memory>
#include <string>

namespace hostfw {

// What the devices keep across the boots of one run: their options and the key source, so a reboot goes on
// with the key script where it was.
struct DeviceSetup {
  devices::DeviceOptions options;
  std::unique_ptr<console::KeySource> keys;
};

// Owned by the boot for one run of its machine, and gone before the machine is.
struct AttachedDevices {
  std::unique_ptr<devices::ConsoleDevices> console;
  std::unique_ptr<devices::DiskDevices> disks;
};

// False, with the reason, when the options are wrong or the key script cannot be read.
bool PrepareDevices(const CommandLine &line, DeviceSetup *setup, std::string *error);
// False, with the reason, when a device cannot be set up.
bool AttachDevices(Machine &machine, DeviceSetup &setup, AttachedDevices *attached, std::string *error);
// Ends the console's output and writes the screen dump that was asked for; false, with the reason, when it cannot.
bool FinishDevices(AttachedDevices &attached, std::string *error);

}  // namespace hostfw
