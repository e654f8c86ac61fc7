// The ACPI table protocol over the default machine's tables: the firmware's tables stay listed, tables come and
// go by their keys, every root structure keeps a right checksum, and a failed allocation changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <AcpiTableService.h>
#include <Guid/Acpi.h>
#include <IndustryStandard/Acpi.h>
#include <Protocol/AcpiTable.h>

#include "Core/Machine.h"
#include "Devices/Fixtures/AcpiFixtures.h"
#include "Devices/Tables/AcpiTables.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Adds the bytes modulo 256, so 0xFF and 0x01 give 0. An ACPI structure's checksum byte is chosen
// to bring its whole sum to 0, which is why the checks below compare with 0.
std::uint8_t Sum(const void *Data, std::size_t Length) {
  std::uint8_t Total = 0;
  for (std::size_t Index = 0; Index < Length; ++Index) {
    Total = std::uint8_t(Total + static_cast<const std::uint8_t *>(Data)[Index]);
  }
  return Total;
}

// The four signature bytes have no terminator, so the length is given explicitly.
std::string Signature(const void *Table) {
  return std::string(static_cast<const char *>(Table), 4);
}

struct Root {
  std::string OemId;
  std::vector<UINT64> Tables;
};

// What the configuration table's root pointer lists, with every checksum on the way checked.
Root ReadRoot(hostfw::Machine &Machine) {
  Root Found;
  EFI_SYSTEM_TABLE *System = Machine.SystemTable();
  const EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER *Rsdp = nullptr;
  for (UINTN Index = 0; Index < System->NumberOfTableEntries; ++Index) {
    if (std::memcmp(&System->ConfigurationTable[Index].VendorGuid, &gEfiAcpi20TableGuid, sizeof(EFI_GUID)) == 0) {
      Rsdp = static_cast<const EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER *>(
          System->ConfigurationTable[Index].VendorTable);
    }
  }
  EXPECT_NE(Rsdp, nullptr);
  // EXPECT_NE records the failure but carries on, and ASSERT_NE cannot be used in a function that
  // returns a value. Without this return the null pointer would be read next.
  if (Rsdp == nullptr) {
    return Found;
  }
  // The root pointer has two checksums: one over the part ACPI 1.0 defined, and one over the full
  // Length. A change to the XSDT address must keep the second right as well.
  EXPECT_EQ(Sum(Rsdp, EFI_ACPI_1_0_RSDP_SIZE), 0);
  EXPECT_EQ(Sum(Rsdp, Rsdp->Length), 0);
  EXPECT_EQ(Rsdp->Revision, 2);
  Found.OemId.assign(reinterpret_cast<const char *>(Rsdp->OemId), 6);
  const auto *Xsdt = reinterpret_cast<const std::uint8_t *>(UINTN(Rsdp->XsdtAddress));
  EFI_ACPI_DESCRIPTION_HEADER Header;
  std::memcpy(&Header, Xsdt, sizeof(Header));
  EXPECT_EQ(Signature(Xsdt), "XSDT");
  EXPECT_EQ(Sum(Xsdt, Header.Length), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(Header.OemId), 6), Found.OemId);
  // Entries are 8-byte addresses straight after the 36-byte header, so they may be unaligned and
  // are copied out. With Length 52 the loop reads offsets 36 and 44, then stops because 52 + 8
  // exceeds 52.
  for (std::size_t At = sizeof(Header); At + 8 <= Header.Length; At += 8) {
    UINT64 Address = 0;
    std::memcpy(&Address, Xsdt + At, 8);
    Found.Tables.push_back(Address);
  }
  return Found;
}

// A table of Length bytes whose checksum is wrong, as a driver hands it over before the service sets it.
Bytes MakeTable(const char *Name, UINT32 Length, std::uint8_t Fill) {
  Bytes Table(Length, Fill);
  // Just four bytes of Name are used, so "RSD PTR " arrives as "RSD ". The next line writes Length
  // over the four bytes that follow.
  std::memcpy(Table.data(), Name, 4);
  std::memcpy(Table.data() + 4, &Length, 4);
  // Byte 9 is the checksum and still holds Fill while Sum runs. Storing 1 - Sum there makes the
  // new total 1 - Fill modulo 256: Fill 0x5A leaves 0xA7, which is not 0, so the service has
  // something to correct.
  Table[9] = std::uint8_t(Sum(Table.data(), Length) == 0xFF ? 0 : 1 - Sum(Table.data(), Length));
  return Table;
}

class AcpiTableProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Error;
    // The tables have to be published before the protocol is installed, since installing on a
    // machine without them returns EFI_NOT_FOUND.
    ASSERT_TRUE(hostfw::tables::PublishAcpiTables(Machine, hostfw::fixtures::DefaultAcpiTables(), Error)) << Error;
    // Read before the service exists, so that the tests can compare the firmware's own list with
    // what the service leaves.
    Before = ReadRoot(Machine);
    EFI_HANDLE Handle = nullptr;
    ASSERT_EQ(AcpiTableProtocolInstall(Machine.SystemTable(), &Handle), EFI_SUCCESS);
    VOID *Interface = nullptr;
    ASSERT_EQ(Machine.BootServices()->HandleProtocol(Handle, &gEfiAcpiTableProtocolGuid, &Interface), EFI_SUCCESS);
    Acpi = static_cast<EFI_ACPI_TABLE_PROTOCOL *>(Interface);
  }

  hostfw::Machine Machine;
  Root Before;
  EFI_ACPI_TABLE_PROTOCOL *Acpi = nullptr;
};

TEST_F(AcpiTableProtocolTest, TheFirmwareTablesStayListed) {
  const Root After = ReadRoot(Machine);
  EXPECT_FALSE(Before.Tables.empty());
  // Compares addresses and their order, so a firmware table that was moved or listed twice would
  // fail here.
  EXPECT_EQ(After.Tables, Before.Tables);
  EXPECT_EQ(After.OemId, Before.OemId);
}

TEST_F(AcpiTableProtocolTest, TablesAreCopiedSealedListedAndTakenAwayByKey) {
  Bytes First = MakeTable("iBFT", 2048, 0x5A);
  Bytes Second = MakeTable("TEST", 40, 0x11);
  UINTN FirstKey = 0, SecondKey = 0;
  ASSERT_EQ(Acpi->InstallAcpiTable(Acpi, First.data(), First.size(), &FirstKey), EFI_SUCCESS);
  ASSERT_EQ(Acpi->InstallAcpiTable(Acpi, Second.data(), Second.size(), &SecondKey), EFI_SUCCESS);
  EXPECT_NE(FirstKey, SecondKey);
  Root After = ReadRoot(Machine);
  ASSERT_EQ(After.Tables.size(), Before.Tables.size() + 2);
  // New tables follow the firmware's in order of installation, so the index equal to the old count
  // is the first one added.
  const auto *Copy = reinterpret_cast<const std::uint8_t *>(UINTN(After.Tables[Before.Tables.size()]));
  EXPECT_NE(Copy, First.data());
  EXPECT_EQ(Sum(Copy, First.size()), 0);
  // Bytes 0 to 9 are left out because the service rewrites the checksum at offset 9. From offset
  // 10 on, the copy must match the caller's buffer.
  EXPECT_EQ(std::memcmp(Copy + 10, First.data() + 10, First.size() - 10), 0);
  First.assign(First.size(), 0);  // the caller's buffer is its own again

  ASSERT_EQ(Acpi->UninstallAcpiTable(Acpi, FirstKey), EFI_SUCCESS);
  After = ReadRoot(Machine);
  ASSERT_EQ(After.Tables.size(), Before.Tables.size() + 1);
  EXPECT_EQ(Signature(reinterpret_cast<const void *>(UINTN(After.Tables.back()))), "TEST");
  // A key is spent once its table is gone; using it again must not take away the table that
  // remains.
  EXPECT_EQ(Acpi->UninstallAcpiTable(Acpi, FirstKey), EFI_NOT_FOUND);
  EXPECT_EQ(Acpi->UninstallAcpiTable(Acpi, 0), EFI_NOT_FOUND);  // the firmware's own tables have no key
  ASSERT_EQ(Acpi->UninstallAcpiTable(Acpi, SecondKey), EFI_SUCCESS);
  EXPECT_EQ(ReadRoot(Machine).Tables, Before.Tables);
}

TEST_F(AcpiTableProtocolTest, MalformedTablesAreRefused) {
  struct Case {
    const char *What;
    Bytes Table;
    UINTN Size;
    EFI_STATUS Expected;
  };
  // The length field says 64, so passing 63 as the size makes the two disagree while the table
  // itself stays well formed.
  const Bytes Good = MakeTable("TEST", 64, 0);
  const Case Cases[] = {
      {"shorter than a header", MakeTable("TEST", 20, 0), 20, EFI_INVALID_PARAMETER},
      {"length unlike the size", Good, 63, EFI_INVALID_PARAMETER},
      {"a root table", MakeTable("XSDT", 44, 0), 44, EFI_INVALID_PARAMETER},
      {"a 32-bit root table", MakeTable("RSDT", 40, 0), 40, EFI_INVALID_PARAMETER},
      {"a root pointer", MakeTable("RSD PTR ", 36, 0), 36, EFI_INVALID_PARAMETER},
      {"reached through the FADT", MakeTable("DSDT", 64, 0), 64, EFI_UNSUPPORTED},
  };
  for (const Case &C : Cases) {
    UINTN Key = 0;
    // The service takes a writable buffer and the cases are const, so each call gets its own copy.
    Bytes Table = C.Table;
    EXPECT_EQ(Acpi->InstallAcpiTable(Acpi, Table.data(), C.Size, &Key), C.Expected) << C.What;
  }
  Bytes Table = Good;
  EXPECT_EQ(Acpi->InstallAcpiTable(Acpi, Table.data(), Table.size(), nullptr), EFI_INVALID_PARAMETER);
  UINTN Key = 0;
  EXPECT_EQ(Acpi->InstallAcpiTable(Acpi, nullptr, 64, &Key), EFI_INVALID_PARAMETER);
  // Checked once after the refusals, which must together have left the list untouched.
  EXPECT_EQ(ReadRoot(Machine).Tables, Before.Tables);
}

TEST_F(AcpiTableProtocolTest, AFailedAllocationLeavesTheTablesAsTheyWere) {
  // 4104 bytes, just over one 4 KiB page.
  Bytes Table = MakeTable("TEST", 4096 + 8, 0x22);
  UINTN Key = 0;
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  // Each round fails a later allocation, until the install has none left to fail. If it made two,
  // rounds 1 and 2 would fail and round 3 succeed. The bound stops the loop after seven rounds,
  // and the assertion after it then reports the status.
  for (std::uint64_t Failing = 1; Status == EFI_OUT_OF_RESOURCES && Failing < 8; ++Failing) {
    Machine.Failures().FailNth(Failing);
    Status = Acpi->InstallAcpiTable(Acpi, Table.data(), Table.size(), &Key);
    // Failures are switched off again before the list is read and before the next round sets its
    // own.
    Machine.Failures().FailNth(0);
    if (Status == EFI_OUT_OF_RESOURCES) {
      EXPECT_EQ(ReadRoot(Machine).Tables, Before.Tables) << "allocation " << Failing;
    }
  }
  ASSERT_EQ(Status, EFI_SUCCESS);
  // Exactly one more table shows that the failed rounds left no entry behind.
  EXPECT_EQ(ReadRoot(Machine).Tables.size(), Before.Tables.size() + 1);
}

// Does without the fixture, whose SetUp publishes tables. The lookup at the end shows that the
// refused install left no protocol in the handle database.
TEST(AcpiTableProtocolInstall, AMachineWithoutAcpiGetsNone) {
  hostfw::Machine Machine;
  EFI_HANDLE Handle = nullptr;
  EXPECT_EQ(AcpiTableProtocolInstall(Machine.SystemTable(), &Handle), EFI_NOT_FOUND);
  VOID *Interface = nullptr;
  EXPECT_EQ(Machine.BootServices()->LocateProtocol(&gEfiAcpiTableProtocolGuid, nullptr, &Interface), EFI_NOT_FOUND);
}

}  // namespace
