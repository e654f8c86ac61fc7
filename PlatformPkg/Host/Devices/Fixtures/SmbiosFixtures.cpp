/*
 * Builds SMBIOS tables as a single dump: an entry point at offset 0, the structures from 0x20 and
 * an optional event log behind them. add() encodes and stores one structure at a time, eventLog()
 * stores the log area, and Dump() works on a copy to append the end marker, fill in the log's
 * address and seal the entry point, so one builder can be dumped in either entry point format.
 * Addresses in the dump are offsets from its start. DefaultSmbiosTable() fills a builder for the
 * default machine, with handles that tie its structures together.
 */
#include "Devices/Fixtures/SmbiosFixtures.h"

#include <IndustryStandard/SmBios.h>

#include <algorithm>

#include "Devices/Tables/TableBytes.h"

namespace hostfw::fixtures {
namespace {

// Leaves room for either entry point, 0x18 or 0x1F bytes long.
constexpr std::size_t kTableOffset = 0x20;
constexpr std::uint8_t kEventLogType = 15;
// Counted from the start of the structure, its 4-byte header included.
constexpr std::size_t kLogAddress = 0x10;

}  // namespace

// The length byte covers header and formatted part but not the strings, so formatted may hold at
// most 251 bytes. Formatted fields refer to strings by number, counting from 1 in the order given
// here.
SmbiosTableBuilder &SmbiosTableBuilder::add(std::uint8_t type, std::uint16_t handle, const ByteWriter &formatted,
                                            const std::vector<std::string> &strings) {
  ByteWriter bytes;
  bytes.u8(type).u8(4 + formatted.size()).u16(handle).append(formatted.bytes());
  for (const std::string &text : strings) {
    bytes.chars(text).u8(0);
  }
  // A string set ends in two zero bytes. With strings, the last one's terminator is the first of
  // them; without, it has to be written here.
  if (strings.empty()) {
    bytes.u8(0);
  }
  bytes.u8(0);
  structures_.push_back({bytes.take(), 4 + formatted.size(), handle});
  return *this;
}

SmbiosTableBuilder &SmbiosTableBuilder::eventLog(std::vector<std::uint8_t> area) {
  eventLog_ = std::move(area);
  return *this;
}

std::vector<std::uint8_t> SmbiosTableBuilder::Dump(bool version3, Version version) const {
  std::vector<Structure> structures = structures_;
  // One above the highest handle, so the end marker's is unique: 0x0040 gives 0x0041. A highest
  // handle of 0xFFFF would wrap to 0.
  const std::uint16_t endHandle =
      structures.empty() ? 0
                         : std::uint16_t(std::max_element(structures.begin(), structures.end(),
                                                          [](auto &a, auto &b) { return a.handle < b.handle; })
                                             ->handle +
                                         1);
  structures.push_back(
      {{SMBIOS_TYPE_END_OF_TABLE, 4, std::uint8_t(endHandle), std::uint8_t(endHandle >> 8), 0, 0}, 4, endHandle});
  // The lengths are summed before anything is copied, because the log's address depends on the
  // size of the whole table, end marker included.
  std::size_t tableLength = 0;
  std::size_t largest = 0;
  for (const Structure &structure : structures) {
    tableLength += structure.bytes.size();
    largest = std::max(largest, structure.bytes.size());
  }
  std::vector<std::uint8_t> dump(kTableOffset, 0);
  for (Structure &structure : structures) {
    // A type 15 structure too short to hold the address field is left as it is.
    if (structure.bytes[0] == kEventLogType && structure.length >= kLogAddress + 4) {
      tables::SetField<std::uint32_t>(structure.bytes, kLogAddress, std::uint32_t(kTableOffset + tableLength));
    }
    dump.insert(dump.end(), structure.bytes.begin(), structure.bytes.end());
  }
  dump.insert(dump.end(), eventLog_.begin(), eventLog_.end());

  ByteWriter entry;
  if (version3) {
    entry.chars("_SM3_").u8(0).u8(0x18).u8(version.major).u8(version.minor).u8(version.docrev).u8(1).u8(0);
    entry.u32(tableLength).u64(kTableOffset);
  } else {
    // Table length and largest structure are 16-bit here, so a table has to stay below 64 KiB for
    // this format. The count includes the end marker, and version 2.8 gives 0x28 in the last byte.
    entry.chars("_SM_").u8(0).u8(0x1F).u8(version.major).u8(version.minor).u16(largest).u8(0).zeros(5);
    entry.chars("_DMI_").u8(0).u16(tableLength).u32(kTableOffset).u16(structures.size());
    entry.u8(std::uint8_t(version.major << 4 | (version.minor & 0x0F)));
  }
  std::vector<std::uint8_t> point = entry.take();
  if (version3) {
    tables::SealChecksum(point.data(), point.size(), 5);
  } else {
    // The inner checksum comes first, since the outer one also covers its byte.
    tables::SealChecksum(point.data() + SMBIOS_INTERMEDIATE_OFFSET, SMBIOS_INTERMEDIATE_LENGTH, 5);
    tables::SealChecksum(point.data(), point.size(), 4);
  }
  std::copy(point.begin(), point.end(), dump.begin());
  return dump;
}

std::vector<std::uint8_t> EventLogRecord(std::uint8_t type, bool read, const std::uint8_t (&bcdTime)[6],
                                         const std::vector<std::uint8_t> &data) {
  ByteWriter record;
  // The length counts the 8 fixed bytes, and bit 7 marks a record as unread: 3 data bytes give
  // 0x0B read or 0x8B unread. Data must stay under 120 bytes or the length would run into that
  // bit.
  record.u8(type).u8(std::uint8_t((8 + data.size()) | (read ? 0 : 0x80)));
  for (std::uint8_t part : bcdTime) {
    record.u8(part);
  }
  return record.append(data).take();
}

SmbiosTableBuilder DefaultSmbiosTable() {
  SmbiosTableBuilder table;
  // Type 0: vendor, version, segment, release date, ROM size 64K x 16, characteristics, extensions, release.
  table.add(0, 0x0000,
            ByteWriter()
                .u8(1)
                .u8(2)
                .u16(0xE800)
                .u8(3)
                .u8(15)
                .u64(0x0000000008099880)
                .u8(0x03)
                .u8(0x0C)
                .u8(1)
                .u8(2)
                .u8(0xFF)
                .u8(0xFF),
            {"Vyx", "1.0", "12/27/2026"});
  // Type 1: manufacturer, product, version, serial, UUID, wake-up by power switch, SKU, family.
  table.add(1, 0x0001,
            ByteWriter().u8(1).u8(2).u8(3).u8(4).u64(0x4b0f92e43c1d6a52).u64(0x8c11d42b605e18a7).u8(6).u8(5).u8(6),
            {"Vyx", "Host Machine", "1.0", "VYX-0001", "Test Bench", "HM-1"});
  // Type 2: the board's strings, then the handle 0x0003 of the chassis it sits in.
  table.add(2, 0x0002, ByteWriter().u8(1).u8(2).u8(3).u8(4).u8(5).u8(0x09).u8(6).u16(0x0003).u8(0x0A).u8(0),
            {"Vyx", "Board", "1.0", "B-0001", "Asset-B", "Top"});
  // Type 3: rack mount chassis, safe states, no security, height 1U, one power cord, no contained elements.
  table.add(3, 0x0003,
            ByteWriter().u8(1).u8(0x17).u8(2).u8(3).u8(4).u8(3).u8(3).u8(3).u8(3).u32(0).u8(1).u8(1).u8(0).u8(3).u8(5),
            {"Vyx", "1.0", "C-0001", "Asset-C", "Rack"});
  // Type 4 (version 3.0 form): a central processor, family through the 16-bit field (ARMv8), 2 GHz.
  for (std::uint16_t socket = 0; socket < 2; ++socket) {
    ByteWriter processor;
    processor.u8(1).u8(3).u8(0xFE).u8(2).u64(0x00000000410FD083).u8(3).u8(0x8C).u16(0).u16(3000).u16(2000).u8(0x41);
    // Handles of the L1, L2 and L3 caches added below: 0x0010 to 0x0012 for socket 0, 0x0013 to
    // 0x0015 for socket 1. Both formulas must change together.
    processor.u8(6).u16(0x0010 + socket * 3).u16(0x0011 + socket * 3).u16(0x0012 + socket * 3);
    processor.u8(4).u8(5).u8(6).u8(1).u8(1).u8(1).u16(0x00EC).u16(0x0101).u16(1).u16(1).u16(1);
    table.add(
        4, std::uint16_t(0x0004 + socket), processor,
        {socket == 0 ? "CPU0" : "CPU1", "Vyx", "Vyx Core", "P-000" + std::to_string(socket), "Asset-P", "Part-P"});
  }
  // Type 7: L1, L2 and L3 caches for each processor.
  for (std::uint16_t socket = 0; socket < 2; ++socket) {
    constexpr std::uint16_t kSizes[] = {64, 512, 4096};
    for (unsigned level = 0; level < 3; ++level) {
      // The configuration word holds the level from 0 up, with bits for enabled and write-back. L1
      // is a data cache and the others unified; sizes are in KiB.
      table.add(7, std::uint16_t(0x0010 + socket * 3 + level),
                ByteWriter()
                    .u8(1)
                    .u16(0x0180 | level)
                    .u16(kSizes[level])
                    .u16(kSizes[level])
                    .u16(0x0002)
                    .u16(0x0002)
                    .u8(0)
                    .u8(5)
                    .u8(level == 0 ? 4 : 5)
                    .u8(level == 2 ? 8 : 7)
                    .u32(kSizes[level])
                    .u32(kSizes[level]),
                {"L" + std::to_string(level + 1) + " Cache"});
    }
  }
  // Type 9: a PCI Express x4 slot in use, on 0000:01:00.0.
  table.add(9, 0x0020, ByteWriter().u8(1).u8(0xA8).u8(0x0A).u8(4).u8(4).u16(1).u8(0x04).u8(0x01).u16(0).u8(1).u8(0),
            {"PCIe Slot 1"});
  // The count must equal the number of strings.
  table.add(11, 0x0021, ByteWriter().u8(3), {"Vyx OEM string 1", "Vyx OEM string 2", "Vyx OEM string 3"});
  table.add(32, 0x0022, ByteWriter().zeros(6).u8(0));
  // Type 16, 17, 19: a 2 GiB array of one DDR4 DIMM mapped from 0x40000000.
  table.add(16, 0x0030, ByteWriter().u8(3).u8(3).u8(3).u32(0x00200000).u16(0xFFFE).u16(1));
  // Belongs to array 0x0030. Its 2048 MiB must agree with the array's capacity and the range in
  // type 19, both in KiB; 72 bits of width over 64 of data leave 8 for ECC.
  table.add(17, 0x0031,
            ByteWriter()
                .u16(0x0030)
                .u16(0xFFFE)
                .u16(72)
                .u16(64)
                .u16(2048)
                .u8(9)
                .u8(0)
                .u8(1)
                .u8(2)
                .u8(0x1A)
                .u16(0x0080)
                .u16(3200)
                .u8(3)
                .u8(4)
                .u8(5)
                .u8(6)
                .u8(1)
                .u32(0)
                .u16(3200)
                .u16(1200)
                .u16(1200)
                .u16(1200),
            {"DIMM 0", "Bank 0", "Vyx", "M-0001", "Asset-M", "Part-M"});
  table.add(19, 0x0032, ByteWriter().u32(0x00100000).u32(0x002FFFFF).u16(0x0030).u8(1));

  // Type 15: a memory-mapped log of three records (and the end record), no header.
  std::vector<std::uint8_t> log;
  auto append = [&](const std::vector<std::uint8_t> &record) { log.insert(log.end(), record.begin(), record.end()); };
  append(EventLogRecord(0x16, true, {0x26, 0x12, 0x27, 0x08, 0x15, 0x00}));                       // log cleared
  // The last two data bytes are handle 0x0031, low byte first: the DIMM above.
  append(EventLogRecord(0x01, false, {0x26, 0x12, 0x27, 0x09, 0x30, 0x12}, {0x01, 0x31, 0x00}));  // single-bit ECC
  append(EventLogRecord(0x08, false, {0x26, 0x12, 0x27, 0x09, 0x31, 0x45},
                        {0x04, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}));
  append({0xFF, 0x08, 0, 0, 0, 0, 0, 0});
  constexpr std::uint16_t kLogArea = 0x100;
  // The records take 44 bytes; the rest is filled with 0xFF up to the length the structure
  // declares.
  log.resize(kLogArea, 0xFF);
  // The second 32-bit zero is the log's address, which Dump() replaces. Three descriptors of two
  // bytes follow, pairing the record types used above with their data formats.
  table.add(15, 0x0040,
            ByteWriter()
                .u16(kLogArea)
                .u16(0)
                .u16(0)
                .u8(3)
                .u8(0x01)
                .u32(1)
                .u32(0)
                .u8(0)
                .u8(3)
                .u8(2)
                .u8(0x01)
                .u8(0x01)
                .u8(0x08)
                .u8(0x04)
                .u8(0x16)
                .u8(0x00));
  table.eventLog(std::move(log));
  return table;
}

}  // namespace hostfw::fixtures
