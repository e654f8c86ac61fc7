#include "Devices.h"

#include "Core/StatusName.h"

namespace hostfw {
namespace {

// The command line keeps each device option as typed; the device setup reads them as its own options.
bool DeviceOptionsOf(const CommandLine &line, devices::DeviceOptions *options, std::string *error) {
  std::vector<std::string> words;
  for (const std::string &disk : line.disks) {
    words.insert(words.end(), {"--disk", disk});
  }
  if (!line.keys.empty()) {
    words.insert(words.end(), {"--keys", line.keys});
  }
  if (!line.screen.empty()) {
    words.insert(words.end(), {"--screen", line.screen});
  }
  for (size_t index = 0; index < words.size();) {
    if (devices::ParseDeviceOption(words, index, *options, *error) != devices::OptionResult::Taken) {
      return false;
    }
  }
  return true;
}

bool Installed(EFI_STATUS status, const std::string &what, std::string *error) {
  if (EFI_ERROR(status)) {
    *error = "cannot install " + what + ": " + StatusName(status);
    return false;
  }
  return true;
}

}  // namespace

bool PrepareDevices(const CommandLine &line, DeviceSetup *setup, std::string *error) {
  if (!DeviceOptionsOf(line, &setup->options, error)) {
    return false;
  }
  setup->keys = devices::OpenKeySource(setup->options, *error);
  return setup->keys != nullptr;
}

bool AttachDevices(Machine &machine, DeviceSetup &setup, AttachedDevices *attached, std::string *error) {
  attached->console = std::make_unique<devices::ConsoleDevices>(setup.options, *setup.keys);
  attached->disks = devices::DiskDevices::Create(setup.options.disks, *error);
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
