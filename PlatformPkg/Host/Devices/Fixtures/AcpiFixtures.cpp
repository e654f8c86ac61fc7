#include "Devices/Fixtures/AcpiFixtures.h"

#include "Devices/Tables/TableBytes.h"

namespace hostfw::fixtures {
namespace {

constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kChecksumOffset = 9;
// Where the QEMU virt machine puts its devices, so the tables describe a machine that could exist.
constexpr std::uint64_t kUart = 0x09000000;
constexpr std::uint32_t kUartInterrupt = 33;
constexpr std::uint64_t kGicDistributor = 0x08000000;
constexpr std::uint64_t kGicIts = 0x08080000;
constexpr std::uint64_t kGicRedistributors = 0x080A0000;
constexpr std::uint64_t kEcam = 0x4010000000;
constexpr std::uint64_t kMemoryBase = 0x40000000;
constexpr std::uint64_t kMemorySize = 0x80000000;
constexpr unsigned kProcessors = 2;
constexpr std::uint8_t kSystemMemory = 0;

}  // namespace

tables::AcpiTable MakeAcpiTable(std::string_view signature, std::uint8_t revision, const ByteWriter &body) {
  ByteWriter table;
  table.chars(signature, 4)
      .u32(0)
      .u8(revision)
      .u8(0)
      .chars("VYX", 6)
      .chars("VYXMACH", 8)
      .u32(1)
      .chars("VYX ", 4)
      .u32(1);
  table.append(body.bytes());
  table.set(4, table.size(), 4);
  std::vector<std::uint8_t> bytes = table.take();
  tables::SealChecksum(bytes.data(), bytes.size(), kChecksumOffset);
  static_assert(kHeaderSize == 36);
  return {std::string(signature), std::move(bytes)};
}

tables::AcpiTable DefaultFadt() {
  constexpr std::uint32_t kHardwareReduced = 1u << 20;
  constexpr std::uint16_t kPsciCompliant = 1;
  ByteWriter body;
  body.u32(0).u32(0);  // FIRMWARE_CTRL, DSDT: the 64-bit X_DSDT is used
  body.u8(0).u8(4);    // reserved, preferred profile: enterprise server
  body.u16(0).u32(0);  // SCI_INT, SMI_CMD
  body.zeros(4);       // ACPI_ENABLE, ACPI_DISABLE, S4BIOS_REQ, PSTATE_CNT
  body.zeros(8 * 4);   // the PM1, PM2, timer and GPE blocks
  body.zeros(8);       // their lengths, GPE1_BASE, CST_CNT
  body.zeros(8);       // P_LVL2_LAT, P_LVL3_LAT, FLUSH_SIZE, FLUSH_STRIDE
  body.zeros(5);       // DUTY_OFFSET, DUTY_WIDTH, DAY_ALRM, MON_ALRM, CENTURY
  body.u16(0).u8(0);   // IAPC_BOOT_ARCH, reserved
  body.u32(kHardwareReduced);
  body.gas(0, 0, 0, 0, 0).u8(0);   // RESET_REG, RESET_VALUE
  body.u16(kPsciCompliant).u8(2);  // ARM_BOOT_ARCH, minor version 2
  body.u64(0).u64(0);              // X_FIRMWARE_CTRL, X_DSDT (set when published)
  body.zeros(10 * 12);             // the extended blocks and the sleep registers
  body.u64(0);                     // hypervisor vendor identity
  return MakeAcpiTable("FACP", 6, body);
}

tables::AcpiTable DefaultDsdt() {
  // Scope (\_SB) { Device (COM0) { Name (_HID, "ARMH0011") Name (_UID, Zero) } }
  ByteWriter body;
  body.u8(0x10).u8(0x22).chars("\\_SB_");
  body.u8(0x5B).u8(0x82).u8(0x1A).chars("COM0");
  body.u8(0x08).chars("_HID").u8(0x0D).chars("ARMH0011").u8(0);
  body.u8(0x08).chars("_UID").u8(0x00);
  return MakeAcpiTable("DSDT", 2, body);
}

tables::AcpiTable DefaultMadt() {
  ByteWriter body;
  body.u32(0).u32(0);  // local interrupt controller address, flags
  for (unsigned cpu = 0; cpu < kProcessors; ++cpu) {
    body.u8(11).u8(80).u16(0).u32(cpu).u32(cpu).u32(1);  // GICC: enabled
    body.u32(0).u32(23).u64(0);                          // parking version, performance interrupt, parked address
    body.u64(0).u64(0).u64(0).u32(25);                   // GICC, GICV, GICH bases, maintenance interrupt
    body.u64(0).u64(cpu).u8(0).u24(0);                   // GICR base (from the GICR range), MPIDR, efficiency
  }
  body.u8(12).u8(24).u16(0).u32(0).u64(kGicDistributor).u32(0).u8(3).u24(0);
  body.u8(14).u8(16).u16(0).u64(kGicRedistributors).u32(0x00F60000);
  body.u8(15).u8(20).u16(0).u32(0).u64(kGicIts).u32(0);
  return MakeAcpiTable("APIC", 4, body);
}

tables::AcpiTable DefaultGtdt() {
  constexpr std::uint64_t kNotProvided = ~0ull;
  constexpr std::uint32_t kOffset = 96;
  ByteWriter body;
  body.u64(kNotProvided).u32(0);
  body.u32(29).u32(0).u32(30).u32(0).u32(27).u32(0).u32(26).u32(0);  // secure, non-secure, virtual, EL2 timers
  body.u64(kNotProvided).u32(2).u32(kOffset);
  constexpr unsigned kFrames = 2;
  body.u8(0).u16(20 + 40 * kFrames).u8(0).u64(0x2A810000).u32(kFrames).u32(20);  // GT block
  for (unsigned frame = 0; frame < kFrames; ++frame) {
    body.u8(std::uint8_t(frame)).u24(0).u64(0x2A830000 + 0x10000 * frame).u64(~0ull);
    body.u32(92 + frame).u32(0).u32(0).u32(0).u32(0);
  }
  body.u8(1).u16(28).u8(0).u64(0x2A450000).u64(0x2A440000).u32(93 + kFrames).u32(0);  // watchdog
  return MakeAcpiTable("GTDT", 2, body);
}

tables::AcpiTable DefaultSpcr() {
  constexpr std::uint8_t kPl011 = 3;
  constexpr std::uint8_t kGicInterrupt = 8;
  constexpr std::uint8_t kBaud115200 = 7;
  constexpr std::uint8_t kAnsi = 3;
  ByteWriter body;
  body.u8(kPl011).u24(0).gas(kSystemMemory, 32, 0, 3, kUart);
  body.u8(kGicInterrupt).u8(0).u32(kUartInterrupt).u8(kBaud115200).u8(0).u8(1).u8(0).u8(kAnsi).u8(0);
  body.u16(0xFFFF).u16(0xFFFF).u8(0).u8(0).u8(0).u32(0).u8(0).u32(0);
  return MakeAcpiTable("SPCR", 2, body);
}

tables::AcpiTable DefaultDbg2() {
  constexpr std::uint16_t kSerial = 0x8000;
  constexpr std::uint16_t kPl011 = 0x0003;
  constexpr char kName[] = "\\_SB.COM0";
  constexpr std::uint16_t kNameSize = sizeof kName;
  ByteWriter body;
  body.u32(kHeaderSize + 8).u32(1);
  body.u8(0).u16(22 + 12 + 4 + kNameSize).u8(1).u16(kNameSize).u16(22 + 12 + 4).u16(0).u16(0);
  body.u16(kSerial).u16(kPl011).u16(0).u16(22).u16(22 + 12);
  body.gas(kSystemMemory, 32, 0, 3, kUart).u32(0x1000);
  body.chars(kName).u8(0);
  return MakeAcpiTable("DBG2", 0, body);
}

tables::AcpiTable DefaultMcfg() {
  ByteWriter body;
  body.u64(0).u64(kEcam).u16(0).u8(0).u8(0xFF).u32(0);
  return MakeAcpiTable("MCFG", 1, body);
}

tables::AcpiTable DefaultIort() {
  constexpr std::uint32_t kNodes = kHeaderSize + 12;
  constexpr std::uint32_t kItsNode = kNodes;
  ByteWriter body;
  body.u32(2).u32(kNodes).u32(0);
  body.u8(0).u16(24).u8(0).u32(0).u32(0).u32(0).u32(1).u32(0);  // ITS group: one ITS, id 0
  body.u8(2).u16(32 + 20).u8(0).u32(0).u32(1).u32(32);          // root complex, one ID mapping
  body.u32(1).u8(0).u16(0).u8(0).u32(0).u32(0);                 // coherent, no ATS, segment 0
  body.u32(0).u32(0xFFFF).u32(0).u32(kItsNode).u32(0);          // requester ids straight to the ITS
  return MakeAcpiTable("IORT", 0, body);
}

tables::AcpiTable DefaultSrat() {
  ByteWriter body;
  body.u32(1).u64(0);
  for (unsigned cpu = 0; cpu < kProcessors; ++cpu) {
    body.u8(3).u8(18).u32(cpu).u32(cpu).u32(1).u32(0);  // GICC affinity: enabled, domain per processor
  }
  for (unsigned domain = 0; domain < kProcessors; ++domain) {
    const std::uint64_t base = kMemoryBase + domain * (kMemorySize / kProcessors);
    body.u8(1).u8(40).u32(domain).u16(0).u32(std::uint32_t(base)).u32(std::uint32_t(base >> 32));
    body.u32(std::uint32_t(kMemorySize / kProcessors)).u32(0).u32(0).u32(1).u64(0);
  }
  body.u8(4).u8(12).u32(0).u16(0).u32(0);
  return MakeAcpiTable("SRAT", 3, body);
}

tables::AcpiTable DefaultSlit() {
  ByteWriter body;
  body.u64(kProcessors).u8(10).u8(20).u8(20).u8(10);
  return MakeAcpiTable("SLIT", 1, body);
}

tables::AcpiTable DefaultPptt() {
  constexpr std::uint32_t kPhysicalPackage = 1;
  constexpr std::uint32_t kProcessorIdValid = 2;
  constexpr std::uint32_t kPackage = kHeaderSize;
  ByteWriter body;
  body.u8(0).u8(20).u16(0).u32(kPhysicalPackage).u32(0).u32(0).u32(0);
  for (unsigned cpu = 0; cpu < kProcessors; ++cpu) {
    body.u8(0).u8(20).u16(0).u32(kProcessorIdValid).u32(kPackage).u32(cpu).u32(0);
  }
  return MakeAcpiTable("PPTT", 1, body);
}

std::vector<tables::AcpiTable> DefaultAcpiTables() {
  return {DefaultFadt(), DefaultDsdt(), DefaultMadt(), DefaultGtdt(), DefaultSpcr(), DefaultDbg2(),
          DefaultMcfg(), DefaultIort(), DefaultSrat(), DefaultSlit(), DefaultPptt()};
}

}  // namespace hostfw::fixtures
