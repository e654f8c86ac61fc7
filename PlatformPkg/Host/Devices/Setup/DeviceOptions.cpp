/*
 * Reads the device options one at a time from the program's arguments into a DeviceOptions.
 * ParseDeviceOption matches the name, takes the argument after it as the value and either stores
 * that text as it stands or passes it to a helper that splits it at commas. Files and directories
 * are only named at this stage, not opened. Each --disk and --nic appends to a list, so their
 * order on the command line is kept, while a repeated --keys or --screen replaces the earlier
 * value. A helper that fails leaves a message in error that names the option.
 */
#include "Devices/Setup/DeviceOptions.h"

#include <charconv>

namespace hostfw::devices {

namespace {

// Decimal digits only, and the whole text must be used up: "12x", "0x10", "-1", an empty text and
// a number beyond 64 bits all give false. After a false, value may still have been written ("12x"
// leaves 12), so callers must go by the result.
bool ParseNumber(std::string_view text, uint64_t &value) {
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failure == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The path ends at the first comma, so a path that contains a comma cannot be given.
bool ParseDisk(std::string_view text, DiskOption &disk, std::string &error) {
  size_t comma = text.find(',');
  disk.path = std::string(text.substr(0, comma));
  if (disk.path.empty()) {
    error = "--disk needs a directory or an image file";
    return false;
  }
  while (comma != std::string_view::npos) {
    // For "a,ro,size=512" the first pass leaves "ro,size=512" and takes "ro", the second takes
    // "size=512" and finds no further comma, which ends the loop. A trailing comma gives an empty
    // flag, which is refused as unknown.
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

// Takes exactly six pairs of hex digits in either case with colons between them. On false, mac may
// already hold the first bytes, so the caller parses into a local copy.
bool ParseMac(std::string_view text, std::array<uint8_t, 6> &mac) {
  for (size_t index = 0; index < mac.size(); ++index) {
    const std::string_view part = text.substr(0, 2);
    uint64_t value = 0;
    auto [end, failure] = std::from_chars(part.data(), part.data() + part.size(), value, 16);
    // The end check catches a pair that is only partly hex: in "2:" the number stops after one
    // digit. The size check catches text that ends too early.
    if (part.size() != 2 || failure != std::errc() || end != part.data() + 2) {
      return false;
    }
    mac[index] = uint8_t(value);
    text.remove_prefix(2);
    if (index + 1 < mac.size()) {
      if (text.empty() || text[0] != ':') {
        return false;
      }
      text.remove_prefix(1);
    }
  }
  return text.empty();
}

// The settings may come in either order, and a repeated one replaces the earlier value.
bool ParseNic(std::string_view text, NicOption &nic, std::string &error) {
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view setting = text.substr(0, comma);
    std::array<uint8_t, 6> mac{};
    if (setting.starts_with("tap=") && setting.size() > 4) {
      nic.tap = std::string(setting.substr(4));
    } else if (setting.starts_with("mac=") && ParseMac(setting.substr(4), mac) && (mac[0] & 0x01) == 0) {
      // The lowest bit of the first byte marks a group address, so 01:00:00:00:00:01 is refused
      // and 02:00:00:00:00:01 is taken.
      nic.mac = mac;
    } else {
      error = "--nic: unknown setting '" + std::string(setting) + "' (tap=NAME, mac=XX:XX:XX:XX:XX:XX unicast)";
      return false;
    }
    // Without a comma the rest is dropped by its size, because npos + 1 wraps to 0 and the loop
    // would never end.
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  if (nic.tap.empty()) {
    error = "--nic needs tap=NAME";
    return false;
  }
  return true;
}

// Allows one setting after the path. The base is decimal: "base=4096" works, "base=0x1000" does
// not.
bool ParseCpuMemory(std::string_view text, DeviceOptions &options, std::string &error) {
  size_t comma = text.find(',');
  options.cpuMemory = std::string(text.substr(0, comma));
  if (comma == std::string_view::npos) {
    return true;
  }
  std::string_view flag = text.substr(comma + 1);
  if (flag.starts_with("base=") && ParseNumber(flag.substr(5), options.cpuMemoryBase)) {
    return true;
  }
  error = "--cpu-memory: unknown setting '" + std::string(flag) + "' (base=ADDRESS)";
  return false;
}

}  // namespace

// NotMine leaves index where it was, so the caller can offer the same argument to another parser.
// A value that fails to parse returns Error with index already moved past it.
OptionResult ParseDeviceOption(const std::vector<std::string> &args, size_t &index, DeviceOptions &options,
                               std::string &error) {
  const std::string &option = args[index];
  if (option == "--screen-attrs") {
    options.screenAttributes = true;
    ++index;
    return OptionResult::Taken;
  }
  if (option != "--disk" && option != "--nic" && option != "--keys" && option != "--keys-idle" &&
      option != "--screen" && option != "--cpu-memory" && option != "--console-count" && option != "--pci" &&
      option != "--acpi" && option != "--smbios" && option != "--serial-port" && option != "--volume-listings") {
    return OptionResult::NotMine;
  }
  // Only the presence of a next argument is checked: in "--keys --screen" the second word becomes
  // the script's name.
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
  } else if (option == "--nic") {
    NicOption nic;
    if (!ParseNic(value, nic, error)) {
      return OptionResult::Error;
    }
    options.nics.push_back(nic);
  } else if (option == "--keys") {
    options.keys = value;
  } else if (option == "--screen") {
    options.screen = value;
  } else if (option == "--console-count") {
    options.consoleCount = value;
  } else if (option == "--volume-listings") {
    options.volumeListings = value;
  } else if (option == "--cpu-memory") {
    if (!ParseCpuMemory(value, options, error)) {
      return OptionResult::Error;
    }
  } else if (option == "--pci") {
    options.pci = value;
  } else if (option == "--acpi") {
    options.acpi = value;
  } else if (option == "--smbios") {
    options.smbios = value;
  } else if (option == "--serial-port") {
    options.serialPort = value;
  } else if (!ParseNumber(value, options.keysIdleMilliseconds)) {
    // Only --keys-idle can get this far, so an option added to the list of names above also needs
    // its own branch before this one.
    error = "--keys-idle needs a number of milliseconds, not '" + value + "'";
    return OptionResult::Error;
  }
  return OptionResult::Taken;
}

}  // namespace hostfw::devices
