/*
 * Finds PCI functions in a directory and turns them into sorted records, each holding an address
 * and the raw bytes of its configuration space. LoadFunctions parses an entry's name, reads its
 * bytes, then sorts the records and refuses duplicates. The register accessors decode those bytes
 * anew on each call, so they follow later changes to config.
 */
#include "Devices/Pci/PciFunction.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

namespace hostfw::pci {
namespace {

constexpr std::size_t kHeaderTypeOffset = 0x0E;
constexpr std::size_t kSecondaryBusOffset = 0x19;
constexpr std::size_t kSubordinateBusOffset = 0x1A;
constexpr std::uint8_t kBridgeHeader = 1;
constexpr std::uint8_t kCardBusHeader = 2;

// Bytes past the stored length read as zero, so the accessors below also work on a short or empty
// config.
std::uint8_t ByteAt(const std::vector<std::uint8_t> &config, std::size_t offset) {
  return offset < config.size() ? config[offset] : 0;
}

// Takes exactly the given number of hexadecimal digits: from_chars must stop at the very end, so
// "1g" fails. A value over the limit fails too, as "20" does for a device, whose limit is 0x1F.
bool HexField(std::string_view text, unsigned digits, unsigned limit, unsigned &value) {
  if (text.size() != digits) {
    return false;
  }
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return failure == std::errc() && end == text.data() + text.size() && value <= limit;
}

}  // namespace

std::uint16_t PciFunction::VendorId() const {
  return std::uint16_t(ByteAt(config, 0) | ByteAt(config, 1) << 8);
}

std::uint8_t PciFunction::HeaderType() const {
  return ByteAt(config, kHeaderTypeOffset);
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> PciFunction::BusesBehind() const {
  // Bit 7 only marks a multi-function device, so 0x81 still counts as a bridge. Both bridge
  // layouts keep these two bus numbers at the same offsets.
  const std::uint8_t layout = HeaderType() & 0x7F;
  if (layout != kBridgeHeader && layout != kCardBusHeader) {
    return std::nullopt;
  }
  return std::pair{ByteAt(config, kSecondaryBusOffset), ByteAt(config, kSubordinateBusOffset)};
}

bool PciFunction::operator<(const PciFunction &other) const {
  return std::tie(segment, bus, device, function) < std::tie(other.segment, other.bus, other.device, other.function);
}

std::optional<PciFunction> ParseFunctionName(std::string_view name) {
  PciFunction parsed;
  unsigned segment = 0;
  // Twelve characters mean a leading segment; once it is cut off, both forms share one check.
  // "0001:02:1f.3" becomes "02:1f.3": segment 1, bus 2, device 0x1F, function 3.
  if (name.size() == 12) {
    if (name[4] != ':' || !HexField(name.substr(0, 4), 4, 0xFFFF, segment)) {
      return std::nullopt;
    }
    name.remove_prefix(5);
  }
  unsigned bus = 0;
  unsigned device = 0;
  unsigned function = 0;
  if (name.size() != 7 || name[2] != ':' || name[5] != '.' || !HexField(name.substr(0, 2), 2, 0xFF, bus) ||
      !HexField(name.substr(3, 2), 2, 0x1F, device) || !HexField(name.substr(6, 1), 1, 7, function)) {
    return std::nullopt;
  }
  parsed.segment = std::uint16_t(segment);
  parsed.bus = std::uint8_t(bus);
  parsed.device = std::uint8_t(device);
  parsed.function = std::uint8_t(function);
  return parsed;
}

std::string FunctionName(const PciFunction &function) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%02x:%02x.%x", function.segment, function.bus, function.device,
                function.function);
  return text;
}

std::optional<std::vector<PciFunction>> LoadFunctions(const std::string &directory, std::string &error) {
  namespace fs = std::filesystem;
  std::error_code failure;
  fs::directory_iterator entries(directory, failure);
  if (failure) {
    error = directory + ": " + failure.message();
    return std::nullopt;
  }
  std::vector<PciFunction> functions;
  for (const fs::directory_entry &entry : entries) {
    std::optional<PciFunction> function = ParseFunctionName(entry.path().filename().string());
    if (!function) {
      continue;
    }
    const fs::path file = entry.is_directory() ? entry.path() / "config" : entry.path();
    std::ifstream in(file, std::ios::binary);
    function->config.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set without end-of-file. One that opens but
    // is empty goes on to the size check.
    if (!in.eof() && !in) {
      error = file.string() + ": cannot be read";
      return std::nullopt;
    }
    if (function->config.empty() || function->config.size() > kExtendedConfigSpaceSize) {
      error = file.string() + ": a configuration space holds 1 to 4096 bytes, not " +
              std::to_string(function->config.size());
      return std::nullopt;
    }
    functions.push_back(std::move(*function));
  }
  std::sort(functions.begin(), functions.end());
  // Sorting has put equal addresses side by side. "00:1f.2" and "0000:00:1f.2" are different names
  // for the same function and meet here.
  const auto same = std::adjacent_find(functions.begin(), functions.end(),
                                       [](const auto &a, const auto &b) { return !(a < b) && !(b < a); });
  if (same != functions.end()) {
    error = directory + ": two entries for " + FunctionName(*same);
    return std::nullopt;
  }
  return functions;
}

}  // namespace hostfw::pci
