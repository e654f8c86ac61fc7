// The machine's SMBIOS table, from a file as `dmidecode --dump-bin` writes it (the entry point at offset 0,
// with the table's address given as its offset in the file, 0x20) or made by a fixture in the same form.
// Published as a firmware does: the file's bytes in runtime memory below 4 GiB, the entry point's table
// address moved to the table's place (its checksums moved with it, so a damaged entry point stays damaged)
// and installed under the SMBIOS or SMBIOS 3 GUID by its anchor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Machine.h"

namespace hostfw::tables {

struct SmbiosDump {
  bool version3 = false;  // "_SM3_", else "_SM_"
  std::size_t tableOffset = 0;
  std::size_t tableLength = 0;  // as the entry point gives it (3.x: the maximum size)
  std::vector<std::uint8_t> bytes;
};

// Empty with the reason when the bytes start with neither anchor or the table the entry point names does not
// start inside them.
std::optional<SmbiosDump> ParseSmbiosDump(std::vector<std::uint8_t> bytes, std::string &error);
std::optional<SmbiosDump> LoadSmbiosDump(const std::string &file, std::string &error);

// A type 15 event log reached through memory (access method 3) keeps its place when it lies in the file
// after the table, where a fixture puts it, and moves with the file; any other address is outside this
// machine, so an empty (erased) log of the stated length stands in for it and the run's log says so.
// The entry point's address, or nothing with the reason.
std::optional<UINT64> PublishSmbios(Machine &machine, const SmbiosDump &dump, std::string &error);

}  // namespace hostfw::tables
