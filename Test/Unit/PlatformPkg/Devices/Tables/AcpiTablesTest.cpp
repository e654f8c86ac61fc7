// ACPI tables published into the machine: the root pointer in the configuration table, the XSDT, the FADT's
// pointers to the DSDT and FACS, and checksums as they were found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <Guid/Acpi.h>
#include <IndustryStandard/Acpi.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Core/Guid.h"
#include "Devices/Fixtures/AcpiFixtures.h"
#include "Devices/Tables/AcpiTables.h"
#include "Devices/Tables/TableBytes.h"

namespace hostfw::tables {
namespace {

// Takes an address found in a table as a pointer in this process, so it works just for memory the
// machine has at the same address here.
const std::uint8_t *At(UINT64 address) {
  return reinterpret_cast<const std::uint8_t *>(address);
}

// Adds up as many bytes as the table's own length field, at offset 4, says. The result wraps at
// 256 and is 0 when the checksum holds. The address must be that of a table with the common ACPI
// header, which the RSDP does not have.
std::uint8_t SumOf(UINT64 address) {
  UINT32 length = 0;
  std::memcpy(&length, At(address) + 4, 4);
  return ByteSum(At(address), length);
}

// Finds the RSDP the way an operating system does, by its GUID in the configuration table; 0 means
// it was not published.
UINT64 RootPointer(Machine &machine) {
  EFI_SYSTEM_TABLE *st = machine.SystemTable();
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i) {
    if (SameGuid(st->ConfigurationTable[i].VendorGuid, gEfiAcpi20TableGuid)) {
      return reinterpret_cast<UINT64>(st->ConfigurationTable[i].VendorTable);
    }
  }
  return 0;
}

TEST(AcpiTables, RootPointerLeadsThroughTheXsdtToEveryTableAndTheFadtToTheDsdt) {
  Machine machine;
  std::string error;
  const std::vector<AcpiTable> tables = fixtures::DefaultAcpiTables();
  auto published = PublishAcpiTables(machine, tables, error);
  ASSERT_TRUE(published) << error;
  const UINT64 rsdpAddress = RootPointer(machine);
  ASSERT_EQ(rsdpAddress, published->rsdp);
  EXPECT_LT(rsdpAddress, 1ull << 32);
  auto *rsdp = reinterpret_cast<const EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER *>(At(rsdpAddress));
  EXPECT_EQ(std::memcmp(rsdp, "RSD PTR ", 8), 0);
  EXPECT_EQ(rsdp->Revision, 2);
  EXPECT_EQ(rsdp->RsdtAddress, 0u);
  // The RSDP has two checksums: one over the first 20 bytes, which are its ACPI 1.0 part, and one
  // over all 36.
  EXPECT_EQ(ByteSum(At(rsdpAddress), 20), 0);
  EXPECT_EQ(ByteSum(At(rsdpAddress), 36), 0);
  EXPECT_EQ(std::memcmp(rsdp->OemId, "VYX   ", 6), 0);

  ASSERT_EQ(rsdp->XsdtAddress, published->xsdt);
  EXPECT_EQ(SumOf(published->xsdt), 0);
  auto *xsdt = reinterpret_cast<const EFI_ACPI_DESCRIPTION_HEADER *>(At(published->xsdt));
  ASSERT_EQ(xsdt->Length, 36 + 8 * (tables.size() - 1));  // all but the DSDT
  // i walks the given tables while entry counts those the XSDT lists, so the two part at the DSDT.
  // With the DSDT at index 1, table 2 is entry 1 and its address is at offset 36 + 8 = 44.
  for (std::size_t i = 0, entry = 0; i < tables.size(); ++i) {
    if (tables[i].signature == "DSDT") {
      continue;
    }
    UINT64 address = 0;
    std::memcpy(&address, At(published->xsdt) + 36 + 8 * entry++, 8);
    EXPECT_EQ(address, published->tables[i]);
    EXPECT_EQ(std::memcmp(At(address), tables[i].signature.data(), 4), 0);
    EXPECT_EQ(SumOf(address), 0) << tables[i].signature;
  }
  // Relies on the fixture's order: the FADT first, the DSDT second.
  const UINT64 fadt = published->tables[0];
  UINT64 dsdt = 0;
  // Offset 140 is the FADT's 64-bit DSDT pointer.
  std::memcpy(&dsdt, At(fadt) + 140, 8);
  EXPECT_EQ(dsdt, published->tables[1]);
  EXPECT_EQ(std::memcmp(At(dsdt), tables[1].bytes.data(), tables[1].bytes.size()), 0);
  EXPECT_EQ(std::memcmp(At(fadt) + 16, At(published->xsdt) + 16, 8), 0);  // the same OEM table id
}

TEST(AcpiTables, PointersSetBeforeAreMovedThoseToMissingTablesClearedAndBadChecksumsStayBad) {
  std::vector<std::uint8_t> fadt = fixtures::DefaultFadt().bytes;
  SetField<UINT32>(fadt, 36, 0x7FFE0000);  // a FACS that is not among the tables
  SetField<UINT32>(fadt, 40, 0x7FFD0000);  // the 32-bit DSDT only
  // Seals after the pointers are set, so that the table sums to 0 first and to exactly 5 after the
  // next line.
  SealChecksum(fadt.data(), fadt.size(), 9);
  fadt[9] = std::uint8_t(fadt[9] + 5);  // and a checksum that is 5 off
  std::vector<AcpiTable> tables = {{"FACP", fadt}, fixtures::DefaultDsdt()};
  Machine machine;
  std::string error;
  auto published = PublishAcpiTables(machine, tables, error);
  ASSERT_TRUE(published) << error;
  const std::uint8_t *placed = At(published->tables[0]);
  // Publishing rewrites pointers inside this table, yet the sum is still 5: the checksum has to
  // follow those changes without mending the error that was there.
  EXPECT_EQ(SumOf(published->tables[0]), 5);
  UINT32 narrow = 0;
  std::memcpy(&narrow, placed + 40, 4);
  EXPECT_EQ(narrow, published->tables[1]);
  // Starts at 1, so that a zero can have come from the table alone.
  UINT64 wide = 1;
  std::memcpy(&wide, placed + 140, 8);
  EXPECT_EQ(wide, 0u);  // it was not set, and the 32-bit one is
  std::memcpy(&narrow, placed + 36, 4);
  EXPECT_EQ(narrow, 0u);
}

TEST(AcpiTables, DirectoryOfTablesPassesOverRootTablesAndRefusesShortOnes) {
  // The process id keeps test runs that overlap out of each other's files. The subdirectory must
  // not be taken for a table.
  const auto directory = std::filesystem::temp_directory_path() / ("acpi-files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory / "dynamic");
  for (const AcpiTable &table : fixtures::DefaultAcpiTables()) {
    std::ofstream(directory / table.signature, std::ios::binary)
        .write(reinterpret_cast<const char *>(table.bytes.data()), std::streamsize(table.bytes.size()));
  }
  // Both root tables are 36 bytes, as long as a table header, so it is not their length that gets
  // them passed over. The FACS is 4 + 1 + 59 = 64 bytes and its length field says 64.
  std::ofstream(directory / "XSDT", std::ios::binary) << "XSDT" << std::string(32, '\0');
  std::ofstream(directory / "RSDP", std::ios::binary) << "RSD PTR " << std::string(28, '\0');
  std::ofstream(directory / "FACS", std::ios::binary) << "FACS" << char(64) << std::string(59, '\0');
  std::string error;
  auto tables = LoadAcpiTables(directory.string(), error);
  ASSERT_TRUE(tables) << error;
  EXPECT_EQ(tables->size(), fixtures::DefaultAcpiTables().size() + 1);  // with the FACS, without the roots
  EXPECT_EQ(tables->front().signature, "APIC");                         // in name order
  // Four bytes are less than a header. One such file fails the whole load, and the error names it.
  std::ofstream(directory / "SSDT1", std::ios::binary) << "SSDT";
  EXPECT_FALSE(LoadAcpiTables(directory.string(), error));
  EXPECT_NE(error.find("SSDT1: too short"), std::string::npos) << error;
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace hostfw::tables
