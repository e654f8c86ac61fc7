// ACPI tables made to order for a machine with a GIC (the platform the AArch64 images run on): each
// table's header and body, length and checksum; and the set hostfw offers by default.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Devices/Fixtures/ByteWriter.h"
#include "Devices/Tables/AcpiTables.h"

namespace hostfw::fixtures {

// The standard header with this machine's OEM identification, then the body; the length and checksum
// are filled in.
tables::AcpiTable MakeAcpiTable(std::string_view signature, std::uint8_t revision, const ByteWriter &body);

// The tables one by one, as the default machine has them.
tables::AcpiTable DefaultFadt();
tables::AcpiTable DefaultDsdt();
tables::AcpiTable DefaultMadt();
tables::AcpiTable DefaultGtdt();
tables::AcpiTable DefaultSpcr();
tables::AcpiTable DefaultDbg2();
tables::AcpiTable DefaultMcfg();
tables::AcpiTable DefaultIort();
tables::AcpiTable DefaultSrat();
tables::AcpiTable DefaultSlit();
tables::AcpiTable DefaultPptt();

// All of them, the FADT first.
std::vector<tables::AcpiTable> DefaultAcpiTables();

}  // namespace hostfw::fixtures
