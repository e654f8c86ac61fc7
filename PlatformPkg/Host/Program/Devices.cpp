#include "Devices.h"

#include "Core/StatusName.h"

namespace hostfw {
namespace {

bool Installed(EFI_STATUS status, const std::string &what, std::string *error) {
  if (EFI_ERROR(status)) {
    *error = "cannot install " + what + ": " + StatusName(status);
    return false;
  }
  return true;
}

}  // namespace

bool AttachDevices(Machine &machine, const CommandLine &line, console::KeySource &keys, AttachedDevices *attached,
                   std::string *error) {
  attached->console = std::make_unique<devices::ConsoleDevices>(line.devices, keys);
  attached->disks = devices::DiskDevices::Create(line.devices.disks, *error);
  if (!attached->disks) {
    return false;
  }
  return Installed(attached->console->install(machine), "the console", error) &&
         Installed(attached->disks->install(machine), "the disks", error);
}

bool FinishDevices(AttachedDevices &attached, std::string *error) {
  return !attached.console || attached.console->finish(*error);
}

}  // namespace hostfw
