#include "Devices/Setup/DeviceOptions.h"

#include <charconv>

namespace hostfw::devices {

namespace {

bool ParseNumber(std::string_view text, uint64_t &value) {
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failure == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseDisk(std::string_view text, DiskOption &disk, std::string &error) {
  size_t comma = text.find(',');
  disk.path = std::string(text.substr(0, comma));
  if (disk.path.empty()) {
    error = "--disk needs a directory or an image file";
    return false;
  }
  while (comma != std::string_view::npos) {
    text.remove_prefix(comma + 1);
    comma = text.find(',');
    std::string_view flag = text.substr(0, comma);
    uint64_t bytes = 0;
    if (flag == "ro") {
      disk.readOnly = true;
    } else if (flag.starts_with("size=") && ParseNumber(flag.substr(5), bytes)) {
      disk.capacity = bytes;
    } else {
      error = "--disk: unknown setting '" + std::string(flag) + "' (ro, size=BYTES)";
      return false;
    }
  }
  return true;
}

}  // namespace

OptionResult ParseDeviceOption(const std::vector<std::string> &args, size_t &index, DeviceOptions &options,
                               std::string &error) {
  const std::string &option = args[index];
  if (option == "--screen-attrs") {
    options.screenAttributes = true;
    ++index;
    return OptionResult::Taken;
  }
  if (option != "--disk" && option != "--keys" && option != "--keys-idle" && option != "--screen" &&
      option != "--pci" && option != "--acpi" && option != "--smbios" && option != "--serial-port") {
    return OptionResult::NotMine;
  }
  if (index + 1 >= args.size()) {
    error = option + " needs a value";
    return OptionResult::Error;
  }
  const std::string &value = args[index + 1];
  index += 2;
  if (option == "--disk") {
    DiskOption disk;
    if (!ParseDisk(value, disk, error)) {
      return OptionResult::Error;
    }
    options.disks.push_back(disk);
  } else if (option == "--keys") {
    options.keys = value;
  } else if (option == "--screen") {
    options.screen = value;
  } else if (option == "--pci") {
    options.pci = value;
  } else if (option == "--acpi") {
    options.acpi = value;
  } else if (option == "--smbios") {
    options.smbios = value;
  } else if (option == "--serial-port") {
    options.serialPort = value;
  } else if (!ParseNumber(value, options.keysIdleMilliseconds)) {
    error = "--keys-idle needs a number of milliseconds, not '" + value + "'";
    return OptionResult::Error;
  }
  return OptionResult::Taken;
}

}  // namespace hostfw::devices
