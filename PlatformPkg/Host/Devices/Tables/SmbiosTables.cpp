/*
 * Checks an SMBIOS dump and publishes it as one block in the machine's memory. ParseSmbiosDump
 * finds the table through the entry point; PublishSmbios copies the whole dump, then patches the
 * copy: first the entry point's table address, then the event log addresses. The walk over the
 * structures reads the unpatched bytes while the writes go to the same offsets in the placed copy.
 * Installation comes last, so an earlier failure leaves no entry in the configuration table.
 */
#include "Devices/Tables/SmbiosTables.h"

#include <Guid/SmBios.h>
#include <IndustryStandard/SmBios.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Devices/Tables/TableBytes.h"

namespace hostfw::tables {
namespace {

constexpr std::size_t kEntry2TableLength = 0x16;
constexpr std::size_t kEntry2TableAddress = 0x18;
// The "_SM_" entry point carries two checksums: this one over its inner part, which holds the
// table address, and the one at kEntryChecksum over the whole. The "_SM3_" form has a single one.
constexpr std::size_t kEntry2IntermediateChecksum = 0x15;
constexpr std::size_t kEntry3TableMaximumSize = 0x0C;
constexpr std::size_t kEntry3TableAddress = 0x10;
constexpr std::size_t kEntryChecksum = 4;
constexpr std::size_t kEntry3Checksum = 5;
// Type 15: the access method, then its address, and the log area's length.
constexpr std::size_t kLogAreaLength = 0x04;
constexpr std::size_t kAccessMethod = 0x0A;
constexpr std::size_t kAccessAddress = 0x10;
constexpr std::uint8_t kMemoryMappedAccess = 3;
constexpr std::uint8_t kEventLogType = 15;
constexpr std::uint8_t kErased = 0xFF;

bool StartsWith(const std::vector<std::uint8_t> &bytes, const char *anchor) {
  const std::size_t size = std::strlen(anchor);
  return bytes.size() >= size && std::equal(anchor, anchor + size, bytes.begin());
}

// Calls visit(offset) for each structure's start inside the table, stopping at the end-of-table structure or
// where a structure would run past the table.
template <typename Visit>
void ForEachStructure(const std::vector<std::uint8_t> &bytes, std::size_t start, std::size_t end, Visit visit) {
  std::size_t at = start;
  // The caller must pass an end no larger than bytes.size(), since the reads below are bounded by
  // end alone.
  while (at + sizeof(SMBIOS_STRUCTURE) <= end) {
    const std::uint8_t length = bytes[at + 1];
    if (length < sizeof(SMBIOS_STRUCTURE) || at + length > end) {
      return;
    }
    visit(at);
    if (bytes[at] == SMBIOS_TYPE_END_OF_TABLE) {
      return;
    }
    std::size_t strings = at + length;  // the string set ends with two zero bytes
    // Without strings the two zeros follow the formatted area directly: a structure at 0x20 of
    // length 0x14 has them at 0x34 and 0x35, and the next one starts at 0x36. If the pair is
    // missing, the scan stops at end - 1, which puts the next start past end and finishes the
    // walk.
    while (strings + 1 < end && (bytes[strings] != 0 || bytes[strings + 1] != 0)) {
      ++strings;
    }
    at = strings + 2;
  }
}

}  // namespace

std::optional<SmbiosDump> ParseSmbiosDump(std::vector<std::uint8_t> bytes, std::string &error) {
  SmbiosDump dump;
  std::uint64_t address = 0;
  if (StartsWith(bytes, "_SM3_") && bytes.size() >= sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT)) {
    dump.version3 = true;
    address = FieldAt<UINT64>(bytes, kEntry3TableAddress);
    dump.tableLength = FieldAt<UINT32>(bytes, kEntry3TableMaximumSize);
  } else if (StartsWith(bytes, "_SM_") && bytes.size() >= sizeof(SMBIOS_TABLE_ENTRY_POINT)) {
    address = FieldAt<UINT32>(bytes, kEntry2TableAddress);
    dump.tableLength = FieldAt<UINT16>(bytes, kEntry2TableLength);
  } else {
    error = "not an SMBIOS dump: no \"_SM_\" or \"_SM3_\" entry point at its start";
    return std::nullopt;
  }
  // Only the start of the table is checked, and it must lie behind the entry point, so that
  // patching the one cannot touch the other. A length that runs past the dump is kept as given;
  // PublishSmbios pads the placed copy with zeros.
  if (address >= bytes.size() ||
      address < (dump.version3 ? sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT) : sizeof(SMBIOS_TABLE_ENTRY_POINT))) {
    error = "the SMBIOS entry point's table (at " + std::to_string(address) + ") is not in the dump of " +
            std::to_string(bytes.size()) + " bytes";
    return std::nullopt;
  }
  dump.tableOffset = std::size_t(address);
  dump.bytes = std::move(bytes);
  return dump;
}

std::optional<SmbiosDump> LoadSmbiosDump(const std::string &file, std::string &error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot be read";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<SmbiosDump> dump = ParseSmbiosDump(std::move(bytes), error);
  if (!dump) {
    error = file + ": " + error;
  }
  return dump;
}

std::optional<UINT64> PublishSmbios(Machine &machine, const SmbiosDump &dump, std::string &error) {
  std::vector<std::uint8_t> bytes = dump.bytes;
  // The walk is limited to bytes that are really in the dump, while the placement below uses the
  // full stated length.
  const std::size_t tableEnd = std::min(bytes.size(), dump.tableOffset + dump.tableLength);
  // The whole file moves as one block, so its offsets become addresses by adding where it lands; that is
  // known only once it is placed, so it is placed first and patched in place.
  const UINT64 base = PlaceInMemory(machine, EfiRuntimeServicesData, bytes, dump.tableOffset + dump.tableLength);
  if (base == 0) {
    error = "no memory for the SMBIOS table";
    return std::nullopt;
  }
  auto *placed = reinterpret_cast<std::uint8_t *>(base);
  // PatchKeepingSum works on a vector, so everything before the table is copied out, patched and
  // written back. The check in ParseSmbiosDump makes this long enough to hold the whole entry
  // point.
  std::vector<std::uint8_t> entry(placed, placed + dump.tableOffset);
  if (dump.version3) {
    // If the old address bytes sum to 0x20 and the new ones to 0x35, the checksum byte drops by
    // 0x15.
    PatchKeepingSum<UINT64>(entry, kEntry3Checksum, kEntry3TableAddress, base + dump.tableOffset);
  } else {
    PatchKeepingSum<UINT32>(entry, kEntry2IntermediateChecksum, kEntry2TableAddress, UINT32(base + dump.tableOffset));
  }
  static_assert(kEntryChecksum < kEntry2IntermediateChecksum);  // the outer sum covers both changes, which cancel
  std::copy(entry.begin(), entry.end(), placed);

  bool failed = false;
  ForEachStructure(bytes, dump.tableOffset, tableEnd, [&](std::size_t at) {
    // The length test must come before the access method is read: a length of 0x14 or more ensures
    // that both the method byte and the four address bytes belong to the structure.
    if (bytes[at] != kEventLogType || bytes[at + 1] < kAccessAddress + 4 ||
        bytes[at + kAccessMethod] != kMemoryMappedAccess) {
      return;
    }
    std::vector<std::uint8_t> log(bytes.begin() + std::ptrdiff_t(at),
                                  bytes.begin() + std::ptrdiff_t(at) + bytes[at + 1]);
    const UINT32 address = FieldAt<UINT32>(log, kAccessAddress);
    const UINT16 length = FieldAt<UINT16>(log, kLogAreaLength);
    UINT64 moved = 0;
    // Addresses are compared as file offsets. With a table ending at 0x800 in a dump of 0x1000
    // bytes, 0x900 becomes base + 0x900, while 0x700 or 0x1000 gets a new log.
    if (address >= tableEnd && address < bytes.size()) {
      moved = base + address;
    } else {
      moved = PlaceInMemory(machine, EfiRuntimeServicesData, std::vector<std::uint8_t>(length, kErased));
      machine.Log("the SMBIOS event log at " + std::to_string(address) +
                  " is not in the dump; an empty log stands in for it");
    }
    // The field has 32 bits, so an address beyond them counts as a failure. The walk cannot be
    // stopped from here; the flag is examined after it.
    if (moved == 0 || moved > 0xFFFFFFFF) {
      failed = true;
      return;
    }
    // No checksum has to move with this change, since the entry point's sums do not cover the
    // structures.
    std::memcpy(placed + at + kAccessAddress, &moved, 4);
  });
  if (failed) {
    error = "no memory for the SMBIOS event log";
    return std::nullopt;
  }
  const EFI_STATUS status =
      machine.Tables().Install(dump.version3 ? &gEfiSmbios3TableGuid : &gEfiSmbiosTableGuid, placed);
  if (EFI_ERROR(status)) {
    error = "the SMBIOS table cannot be installed";
    return std::nullopt;
  }
  return base;
}

}  // namespace hostfw::tables
