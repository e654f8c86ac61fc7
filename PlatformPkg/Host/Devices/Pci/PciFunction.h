// One PCI function as the machine holds it: its address and its configuration space, read from a file as
// Linux exposes it (/sys/bus/pci/devices/SSSS:BB:DD.F/config) or made by a fixture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostfw::pci {

inline constexpr std::size_t kConfigSpaceSize = 0x100;
inline constexpr std::size_t kExtendedConfigSpaceSize = 0x1000;

struct PciFunction {
  std::uint16_t segment = 0;
  std::uint8_t bus = 0;
  std::uint8_t device = 0;
  std::uint8_t function = 0;
  // As long as the file was (a reader without privileges sees only the first 64 bytes); what lies past it
  // up to 4 KiB reads as zeros.
  std::vector<std::uint8_t> config;

  std::uint16_t VendorId() const;
  std::uint8_t HeaderType() const;
  // For a PCI-to-PCI or CardBus bridge, the buses behind it: secondary and subordinate.
  std::optional<std::pair<std::uint8_t, std::uint8_t>> BusesBehind() const;
  bool operator<(const PciFunction &other) const;
};

// "SSSS:BB:DD.F" (or "BB:DD.F" for segment 0), as Linux names a function; nothing when the text is not one.
std::optional<PciFunction> ParseFunctionName(std::string_view name);
std::string FunctionName(const PciFunction &function);

// Every function of a directory: entries named as Linux names functions, each either a file holding the
// configuration space or a directory with a "config" file in it (so /sys/bus/pci/devices itself serves).
// Other entries are passed over. Empty with the reason when the directory or a file cannot be read, a file
// is empty or longer than 4 KiB, or two entries name the same function.
std::optional<std::vector<PciFunction>> LoadFunctions(const std::string &directory, std::string &error);

}  // namespace hostfw::pci
