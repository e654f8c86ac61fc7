// The machine's ACPI tables: read from files as Linux shows them (/sys/firmware/acpi/tables/*) or made by a
// fixture, and published as a firmware does: each table in ACPI memory, an XSDT listing all but the DSDT
// and FACS (which the FADT points at), and a revision 2 RSDP in the configuration table under the ACPI 2.0
// GUID. Checksums stay as found: where a pointer is rewritten to a table's new place, its checksum moves
// with it, so a table that was damaged still shows as damaged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Machine.h"

namespace hostfw::tables {

struct AcpiTable {
  std::string signature;  // the four characters the table starts with
  std::vector<std::uint8_t> bytes;
};

// Every regular file of the directory, in name order; the root pointer and root tables (RSDP, RSDT, XSDT) are
// passed over, since the machine makes its own. Empty with the reason when the directory or a file cannot be
// read, or a file is shorter than a table header (the FACS, shorter than that, excepted).
std::optional<std::vector<AcpiTable>> LoadAcpiTables(const std::string &directory, std::string &error);

struct PublishedAcpi {
  UINT64 rsdp = 0;
  UINT64 xsdt = 0;
  std::vector<UINT64> tables;  // in the order given
};

// Places the tables and installs the root pointer. The FADT's DSDT and FACS pointers (32- and 64-bit) are
// set to the copies of those tables, the ones that were set before; to 0 when there is no such table, since
// what they pointed to is not in this machine. The XSDT and RSDP carry the FADT's OEM identification.
std::optional<PublishedAcpi> PublishAcpiTables(Machine &machine, const std::vector<AcpiTable> &tables,
                                               std::string &error);

}  // namespace hostfw::tables
