// SMBIOS tables made to order: structures with their strings, written as a `dmidecode --dump-bin` file (the
// entry point at 0, the table at 0x20) with, after the table, the area of a memory-mapped event log when the
// table has one; and the table of the machine hostfw offers by default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Devices/Fixtures/ByteWriter.h"
#include "Devices/Tables/SmbiosTables.h"

namespace hostfw::fixtures {

class SmbiosTableBuilder {
 public:
  // A structure: its formatted area after the 4-byte header, and its strings (numbered from 1).
  SmbiosTableBuilder &add(std::uint8_t type, std::uint16_t handle, const ByteWriter &formatted,
                          const std::vector<std::string> &strings = {});
  // The area of a memory-mapped event log; the type 15 structure names it by the offset it gets in the dump,
  // which the builder fills in (its address field is at 0x10 of the structure).
  SmbiosTableBuilder &eventLog(std::vector<std::uint8_t> area);

  struct Version {
    std::uint8_t major;
    std::uint8_t minor;
    std::uint8_t docrev = 0;
  };
  // The dump with a 2.x ("_SM_") or a 3.x ("_SM3_") entry point; the end-of-table structure is added.
  std::vector<std::uint8_t> Dump(bool version3, Version version) const;

 private:
  struct Structure {
    std::vector<std::uint8_t> bytes;  // header, formatted area and strings
    std::size_t length;               // of the formatted area
    std::uint16_t handle;
  };
  std::vector<Structure> structures_;
  std::vector<std::uint8_t> eventLog_;
};

// An event log record: type, length (with bit 7 set while it has not been read), BCD date and time, data.
std::vector<std::uint8_t> EventLogRecord(std::uint8_t type, bool read, const std::uint8_t (&bcdTime)[6],
                                         const std::vector<std::uint8_t> &data = {});

// The default machine's table: firmware, system, board, chassis, two processors with caches, slots, OEM
// strings, an event log of three records, memory array, devices and mappings, boot information.
SmbiosTableBuilder DefaultSmbiosTable();

}  // namespace hostfw::fixtures
