// Configuration spaces made to order: a header, a chain of capabilities and, for PCI Express functions, a
// chain of extended capabilities; and the functions of the machine hostfw offers by default.
#pragma once

#include <cstdint>
#include <vector>

#include "Devices/Pci/PciFunction.h"

namespace hostfw::fixtures {

inline constexpr std::uint8_t kPcieCapabilityId = 0x10;

// The registers of a PCI Express capability structure (version 2) after its id and next pointer.
struct PcieRegisters {
  std::uint8_t portType = 0;
  bool slotImplemented = false;
  std::uint8_t interruptMessage = 0;
  std::uint32_t deviceCapabilities = 0;
  std::uint16_t deviceControl = 0;
  std::uint16_t deviceStatus = 0;
  std::uint32_t linkCapabilities = 0;
  std::uint16_t linkControl = 0;
  std::uint16_t linkStatus = 0;
  std::uint32_t slotCapabilities = 0;
  std::uint16_t slotControl = 0;
  std::uint16_t slotStatus = 0;
  std::uint16_t rootControl = 0;
  std::uint16_t rootCapabilities = 0;
  std::uint32_t rootStatus = 0;
};
std::vector<std::uint8_t> PcieCapabilityBody(const PcieRegisters &registers);

class ConfigSpaceBuilder {
 public:
  // A function with a type 0 (endpoint) or 1 (bridge) header; express gives it 4 KiB of space.
  ConfigSpaceBuilder(std::uint16_t vendor, std::uint16_t device, std::uint32_t classCode, std::uint8_t headerType,
                     bool express);

  ConfigSpaceBuilder &revision(std::uint8_t value);
  ConfigSpaceBuilder &subsystem(std::uint16_t vendor, std::uint16_t device);
  ConfigSpaceBuilder &bar(unsigned index, std::uint32_t value);
  ConfigSpaceBuilder &interrupt(std::uint8_t line, std::uint8_t pin);
  ConfigSpaceBuilder &buses(std::uint8_t primary, std::uint8_t secondary, std::uint8_t subordinate);
  // Capabilities are chained in the order they are added, from the header's pointer; body is what follows
  // the id and next pointer.
  ConfigSpaceBuilder &capability(std::uint8_t offset, std::uint8_t id, const std::vector<std::uint8_t> &body);
  // Extended capabilities are chained from 0x100 in the order added (the first must be at 0x100).
  ConfigSpaceBuilder &extendedCapability(std::uint16_t offset, std::uint16_t id, std::uint8_t version,
                                         const std::vector<std::uint8_t> &body);
  // Raw bytes anywhere, for spaces that break the rules on purpose.
  ConfigSpaceBuilder &poke(std::size_t offset, std::uint64_t value, unsigned size);

  pci::PciFunction at(std::uint16_t segment, std::uint8_t bus, std::uint8_t device, std::uint8_t function) const;
  const std::vector<std::uint8_t> &bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t lastCapability_ = 0;
  std::size_t lastExtended_ = 0;
};

// The default machine's functions: a host bridge, a PCI Express root port with an NVMe controller behind it
// on bus 1, a network controller and a USB controller.
std::vector<pci::PciFunction> DefaultPciFunctions();

}  // namespace hostfw::fixtures
