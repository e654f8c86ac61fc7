/*
 * Builds PCI configuration spaces as byte vectors and assembles the default machine's functions
 * from them. A ConfigSpaceBuilder starts as a zeroed space with its identity written; chained
 * calls then set fields through poke, and at() copies the bytes into a PciFunction with an
 * address. The builder remembers the last capability of either chain, so a new one is linked
 * behind it and the order of calls becomes the order of the chain. The helpers for capability
 * bodies leave out ids and links, which the builder writes.
 */
#include "Devices/Fixtures/PciFixtures.h"

#include "Devices/Fixtures/ByteWriter.h"

namespace hostfw::fixtures {
namespace {

constexpr std::size_t kStatus = 0x06;
// Tells software that the capability pointer is valid; without it the chain would be ignored.
constexpr std::uint16_t kCapabilityList = 1u << 4;
constexpr std::size_t kCapabilityPointer = 0x34;
constexpr std::size_t kCardBusCapabilityPointer = 0x14;

// Capability ids of the fixtures.
constexpr std::uint8_t kPowerManagement = 0x01;
constexpr std::uint8_t kMsi = 0x05;
constexpr std::uint8_t kVendorSpecific = 0x09;
constexpr std::uint8_t kMsiX = 0x11;
// Extended ids are 16 bits wide and numbered apart from those above: 0x01 is power management
// there and AER here.
constexpr std::uint16_t kAer = 0x01;
constexpr std::uint16_t kSerialNumber = 0x03;
constexpr std::uint16_t kAcs = 0x0D;
constexpr std::uint16_t kLtr = 0x18;
constexpr std::uint16_t kSecondaryPcie = 0x19;

std::vector<std::uint8_t> PowerManagement() {
  return ByteWriter().u16(0x0003).u16(0x0008).u8(0).u8(0).take();
}

// The size field holds the count less one (65 vectors give 64), so tableSize must be at least 1.
// Both offsets carry the BAR number in their low three bits: the table is at 0 and the pending
// bits at 0x800, which leaves room for 128 entries of 16 bytes.
std::vector<std::uint8_t> MsiX(std::uint16_t tableSize, std::uint8_t bar) {
  return ByteWriter().u16(tableSize - 1).u32(bar).u32(0x800 | bar).take();
}

// A x4 link of 8 GT/s with ASPM L0s and L1, as a present-day port would show.
constexpr std::uint32_t LinkCapabilities(std::uint8_t port) {
  // Port 1 gives 0x01136C43, with the port number in the top byte.
  return 3u | 4u << 4 | 3u << 10 | 6u << 12 | 6u << 15 | 1u << 20 | std::uint32_t(port) << 24;
}

}  // namespace

std::vector<std::uint8_t> PcieCapabilityBody(const PcieRegisters &r) {
  // A root port (type 4) with a slot and message 0 gives 0x0142. The masks keep an oversized type
  // or message out of the neighbouring fields.
  const std::uint16_t capabilities =
      std::uint16_t(2 | (r.portType & 0xF) << 4 | (r.slotImplemented ? 1 : 0) << 8 | (r.interruptMessage & 0x1F) << 9);
  return ByteWriter()
      .u16(capabilities)
      .u32(r.deviceCapabilities)
      .u16(r.deviceControl)
      .u16(r.deviceStatus)
      .u32(r.linkCapabilities)
      .u16(r.linkControl)
      .u16(r.linkStatus)
      .u32(r.slotCapabilities)
      .u16(r.slotControl)
      .u16(r.slotStatus)
      .u16(r.rootControl)
      .u16(r.rootCapabilities)
      .u32(r.rootStatus)
      .zeros(0x3C - 0x24)  // the second set of device, link and slot registers
      .take();
}

ConfigSpaceBuilder::ConfigSpaceBuilder(std::uint16_t vendor, std::uint16_t device, std::uint32_t classCode,
                                       std::uint8_t headerType, bool express)
    : bytes_(express ? pci::kExtendedConfigSpaceSize : pci::kConfigSpaceSize, 0) {
  poke(0x00, vendor, 2);
  poke(0x02, device, 2);
  poke(0x04, 0x0006, 2);  // memory space and bus master enabled
  poke(0x09, classCode, 3);
  poke(0x0E, headerType, 1);
}

ConfigSpaceBuilder &ConfigSpaceBuilder::revision(std::uint8_t value) {
  return poke(0x08, value, 1);
}

ConfigSpaceBuilder &ConfigSpaceBuilder::subsystem(std::uint16_t vendor, std::uint16_t device) {
  return poke(0x2C, vendor, 2).poke(0x2E, device, 2);
}

// On a bridge the index must stay below 2: index 2 is offset 0x18, where buses() writes.
ConfigSpaceBuilder &ConfigSpaceBuilder::bar(unsigned index, std::uint32_t value) {
  return poke(0x10 + 4 * index, value, 4);
}

ConfigSpaceBuilder &ConfigSpaceBuilder::interrupt(std::uint8_t line, std::uint8_t pin) {
  return poke(0x3C, line, 1).poke(0x3D, pin, 1);
}

ConfigSpaceBuilder &ConfigSpaceBuilder::buses(std::uint8_t primary, std::uint8_t secondary, std::uint8_t subordinate) {
  return poke(0x18, primary, 1).poke(0x19, secondary, 1).poke(0x1A, subordinate, 1);
}

ConfigSpaceBuilder &ConfigSpaceBuilder::capability(std::uint8_t offset, std::uint8_t id,
                                                   const std::vector<std::uint8_t> &body) {
  // The previous capability's next byte, or the header's pointer for the first. Bit 7 of the
  // header type is masked off because it marks a multi-function device, not another layout.
  const std::size_t link = lastCapability_ != 0         ? lastCapability_ + 1
                           : (bytes_[0x0E] & 0x7F) == 2 ? kCardBusCapabilityPointer
                                                        : kCapabilityPointer;
  poke(link, offset, 1);
  // Merged with what is there, so status bits poked in earlier survive.
  poke(kStatus, (bytes_[kStatus] | bytes_[kStatus + 1] << 8) | kCapabilityList, 2);
  poke(offset, id, 1).poke(offset + 1, 0, 1);
  for (std::size_t i = 0; i < body.size(); ++i) {
    poke(offset + 2 + i, body[i], 1);
  }
  lastCapability_ = offset;
  return *this;
}

ConfigSpaceBuilder &ConfigSpaceBuilder::extendedCapability(std::uint16_t offset, std::uint16_t id, std::uint8_t version,
                                                           const std::vector<std::uint8_t> &body) {
  if (lastExtended_ != 0) {
    // Keeps the id and version, the low 20 bits, and adds the link: AER version 2 goes from
    // 0x00020001 to 0x14820001 once a capability at 0x148 follows. These bytes are read without
    // poke's bounds check, so the space must be an express one.
    const std::uint32_t header =
        bytes_[lastExtended_] | bytes_[lastExtended_ + 1] << 8 | (bytes_[lastExtended_ + 2] & 0x0F) << 16;
    poke(lastExtended_, header | std::uint32_t(offset) << 20, 4);
  }
  poke(offset, id | std::uint32_t(version & 0x0F) << 16, 4);
  for (std::size_t i = 0; i < body.size(); ++i) {
    poke(offset + 4 + i, body[i], 1);
  }
  lastExtended_ = offset;
  return *this;
}

ConfigSpaceBuilder &ConfigSpaceBuilder::poke(std::size_t offset, std::uint64_t value, unsigned size) {
  // Little-endian, and cut at the end of the space: a body running past it loses its tail and the
  // vector doesn't grow.
  for (unsigned i = 0; i < size && offset + i < bytes_.size(); ++i) {
    bytes_[offset + i] = std::uint8_t(value >> (8 * i));
  }
  return *this;
}

pci::PciFunction ConfigSpaceBuilder::at(std::uint16_t segment, std::uint8_t bus, std::uint8_t device,
                                        std::uint8_t function) const {
  pci::PciFunction made;
  made.segment = segment;
  made.bus = bus;
  made.device = device;
  made.function = function;
  made.config = bytes_;
  return made;
}

std::vector<pci::PciFunction> DefaultPciFunctions() {
  std::vector<pci::PciFunction> functions;
  functions.push_back(
      ConfigSpaceBuilder(0x1B36, 0x0008, 0x060000, 0x00, true).subsystem(0x1AF4, 0x1100).at(0, 0, 0, 0));

  PcieRegisters rootPort;
  rootPort.portType = 4;
  rootPort.slotImplemented = true;
  rootPort.deviceCapabilities = 0x00008001;  // 256-byte payloads, role-based error reporting
  rootPort.deviceControl = 0x2810;
  rootPort.linkCapabilities = LinkCapabilities(1);
  rootPort.linkControl = 0x0040;
  rootPort.linkStatus = 0x3043;                       // 8 GT/s x4, link active, common clock
  rootPort.slotCapabilities = 0x00080060 | 25u << 7;  // hot-plug capable, slot 1, 25 W
  rootPort.slotStatus = 0x0040;                       // a card is present
  rootPort.rootCapabilities = 0x0001;
  // The capabilities are packed: 8 bytes at 0x40, 12 at 0x48, then 0x3C at 0x54. AER takes 0x48
  // bytes with its header, which puts ACS at 0x148. Secondary bus 1 must match the bus given to
  // the NVMe controller below.
  functions.push_back(ConfigSpaceBuilder(0x1B36, 0x000C, 0x060400, 0x01, true)
                          .buses(0, 1, 1)
                          .interrupt(0xFF, 1)
                          .capability(0x40, kPowerManagement, PowerManagement())
                          .capability(0x48, kMsiX, MsiX(1, 0))
                          .capability(0x54, kPcieCapabilityId, PcieCapabilityBody(rootPort))
                          .extendedCapability(0x100, kAer, 2, std::vector<std::uint8_t>(0x44, 0))
                          .extendedCapability(0x148, kAcs, 1, ByteWriter().u16(0x001F).u16(0x0000).take())
                          .at(0, 0, 1, 0));

  PcieRegisters nvme;
  nvme.deviceCapabilities = 0x10008FC1 | 4u << 6;  // 256 bytes, L0s 1 us, L1 no limit, FLR
  nvme.deviceControl = 0x2810;
  nvme.linkCapabilities = LinkCapabilities(0);
  nvme.linkStatus = 0x1043;
  ByteWriter secondary;
  secondary.u32(0).u32(0).zeros(2 * 4);
  // The chain runs 0x40, 0x80, 0x60, so a reader has to follow the links rather than assume rising
  // offsets. The low bits of the BAR mark 64-bit memory.
  functions.push_back(ConfigSpaceBuilder(0x1B36, 0x0010, 0x010802, 0x00, true)
                          .revision(2)
                          .subsystem(0x1AF4, 0x1100)
                          .bar(0, 0x10000004)
                          .interrupt(0xFF, 1)
                          .capability(0x40, kMsiX, MsiX(65, 0))
                          .capability(0x80, kPcieCapabilityId, PcieCapabilityBody(nvme))
                          .capability(0x60, kPowerManagement, PowerManagement())
                          .extendedCapability(0x100, kAer, 2, std::vector<std::uint8_t>(0x44, 0))
                          .extendedCapability(0x148, kSerialNumber, 1, ByteWriter().u64(0x0123456789ABCDEF).take())
                          .extendedCapability(0x154, kLtr, 1, ByteWriter().u16(0x1003).u16(0x1003).take())
                          .extendedCapability(0x15C, kSecondaryPcie, 1, secondary.take())
                          .at(0, 1, 0, 0));

  // A conventional-size space whose chain runs downwards. The length byte 0x14 of the vendor
  // capabilities counts id and link too: 4 + 16 bytes, so 0x70 ends where 0x84 starts.
  functions.push_back(ConfigSpaceBuilder(0x1AF4, 0x1041, 0x020000, 0x00, false)
                          .revision(1)
                          .subsystem(0x1AF4, 0x1100)
                          .bar(4, 0x8000000C)
                          .interrupt(0xFF, 1)
                          .capability(0x98, kMsiX, MsiX(3, 1))
                          .capability(0x84, kVendorSpecific, ByteWriter().u8(0x14).u8(0x05).zeros(0x10).take())
                          .capability(0x70, kVendorSpecific, ByteWriter().u8(0x14).u8(0x01).zeros(0x10).take())
                          .at(0, 0, 2, 0));

  // Control bit 7 of the MSI capability announces 64-bit addresses, hence two address words before
  // the data word.
  functions.push_back(ConfigSpaceBuilder(0x1B36, 0x000D, 0x0C0330, 0x00, false)
                          .revision(1)
                          .bar(0, 0x10004004)
                          .interrupt(0xFF, 1)
                          .capability(0x90, kMsiX, MsiX(16, 0))
                          .capability(0x70, kMsi, ByteWriter().u16(0x0080).u32(0).u32(0).u16(0).take())
                          .at(0, 0, 3, 0));
  return functions;
}

}  // namespace hostfw::fixtures
