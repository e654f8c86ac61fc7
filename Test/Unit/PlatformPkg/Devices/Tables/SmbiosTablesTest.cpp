// SMBIOS dumps published into the machine: entry points under their GUIDs, the table at its new place, the
// event log moved with the dump or stood in for, checksums as found.
#include <gtest/gtest.h>

#include <Guid/SmBios.h>
#include <IndustryStandard/SmBios.h>

#include <cstring>

#include "Core/Guid.h"
#include "Devices/Fixtures/SmbiosFixtures.h"
#include "Devices/Tables/SmbiosTables.h"
#include "Devices/Tables/TableBytes.h"

namespace hostfw::tables {
namespace {

using fixtures::SmbiosTableBuilder;

// Returns the entry point published under the GUID, or null when there is none.
const std::uint8_t *Table(Machine &machine, const EFI_GUID &guid) {
  EFI_SYSTEM_TABLE *st = machine.SystemTable();
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i) {
    if (SameGuid(st->ConfigurationTable[i].VendorGuid, guid)) {
      return static_cast<const std::uint8_t *>(st->ConfigurationTable[i].VendorTable);
    }
  }
  return nullptr;
}

// The first structure of the type in a table of the given length.
const std::uint8_t *Find(const std::uint8_t *table, std::size_t length, std::uint8_t type) {
  // A structure is a formatted part, whose length is its second byte, followed by strings that end
  // in two zero bytes. One of length 4 without strings takes 6 bytes: the inner loop stops at once
  // and the next structure starts 2 bytes on. The table must be well formed, since the inner loop
  // does not look at the length.
  for (const std::uint8_t *at = table; at < table + length;) {
    if (at[0] == type) {
      return at;
    }
    const std::uint8_t *strings = at + at[1];
    while (strings[0] != 0 || strings[1] != 0) {
      ++strings;
    }
    at = strings + 2;
  }
  return nullptr;
}

TEST(SmbiosTables, BothEntryPointsLeadToTheirTablesWithTheEventLogMovedAlong) {
  Machine machine;
  std::string error;
  const SmbiosTableBuilder builder = fixtures::DefaultSmbiosTable();
  // Both kinds of dump go into the same machine, so the second must leave the first one's entry
  // point in place.
  for (bool version3 : {false, true}) {
    auto dump = ParseSmbiosDump(builder.Dump(version3, {3, 2}), error);
    ASSERT_TRUE(dump) << error;
    ASSERT_TRUE(PublishSmbios(machine, *dump, error)) << error;
  }
  const std::uint8_t *entry2 = Table(machine, gEfiSmbiosTableGuid);
  const std::uint8_t *entry3 = Table(machine, gEfiSmbios3TableGuid);
  ASSERT_NE(entry2, nullptr);
  ASSERT_NE(entry3, nullptr);
  auto *point2 = reinterpret_cast<const SMBIOS_TABLE_ENTRY_POINT *>(entry2);
  auto *point3 = reinterpret_cast<const SMBIOS_TABLE_3_0_ENTRY_POINT *>(entry3);
  EXPECT_EQ(ByteSum(entry2, point2->EntryPointLength), 0);
  // The older entry point carries a second checksum, over its inner part alone.
  EXPECT_EQ(ByteSum(entry2 + SMBIOS_INTERMEDIATE_OFFSET, SMBIOS_INTERMEDIATE_LENGTH), 0);
  EXPECT_EQ(ByteSum(entry3, point3->EntryPointLength), 0);
  // The table starts at 0x20 behind either entry point, though one is 0x1F bytes long and the
  // other 0x18.
  EXPECT_EQ(point2->TableAddress, reinterpret_cast<UINT64>(entry2) + 0x20);
  EXPECT_EQ(point3->TableAddress, reinterpret_cast<UINT64>(entry3) + 0x20);
  EXPECT_EQ(point2->TableLength, point3->TableMaximumSize);

  const auto *table = reinterpret_cast<const std::uint8_t *>(point3->TableAddress);
  // Type 15 is the system event log; the 32-bit address of its area is at offset 0x10.
  const std::uint8_t *log = Find(table, point3->TableMaximumSize, 15);
  ASSERT_NE(log, nullptr);
  UINT32 area = 0;
  std::memcpy(&area, log + 0x10, 4);
  EXPECT_EQ(area, point3->TableAddress + point3->TableMaximumSize);          // right behind the table
  EXPECT_EQ(reinterpret_cast<const std::uint8_t *>(UINT64(area))[0], 0x16);  // the first record's type
  // Type 127 ends the table, so finding it with its length of 4 shows that the walk stayed in step
  // over the structures before it.
  EXPECT_EQ(Find(table, point3->TableMaximumSize, 127)[1], 4);
}

TEST(SmbiosTables, LogOutsideTheDumpGetsAnErasedStandInAndDamagedEntryPointsStayDamaged) {
  SmbiosTableBuilder builder;
  // A log area of 0x40 bytes, reached by access method 3, a 32-bit physical address. The address
  // itself is filled in below.
  builder.add(15, 1, fixtures::ByteWriter().u16(0x40).u16(0).u16(0).u8(3).u8(1).u32(0).u32(0).u8(0).u8(0).u8(2));
  std::vector<std::uint8_t> bytes = builder.Dump(false, {2, 8});
  // The table is at 0x20 in the dump and this structure is its first, so its address field is at
  // 0x20 + 0x10.
  SetField<UINT32>(bytes, 0x20 + 0x10, 0xFFFE0000);  // where the log of another machine was
  bytes[4] = std::uint8_t(bytes[4] + 1);             // a wrong outer checksum
  Machine machine;
  std::vector<std::string> logged;
  machine.SetLog([&](const std::string &message) { logged.push_back(message); });
  std::string error;
  auto dump = ParseSmbiosDump(bytes, error);
  ASSERT_TRUE(dump) << error;
  ASSERT_TRUE(PublishSmbios(machine, *dump, error)) << error;
  const std::uint8_t *entry = Table(machine, gEfiSmbiosTableGuid);
  // The sum is still 1 although the table has a new address: the damage is carried over as it was.
  // The inner checksum was right and stays right.
  EXPECT_EQ(ByteSum(entry, 0x1F), 1);
  EXPECT_EQ(ByteSum(entry + SMBIOS_INTERMEDIATE_OFFSET, SMBIOS_INTERMEDIATE_LENGTH), 0);
  UINT32 area = 0;
  std::memcpy(&area, entry + 0x20 + 0x10, 4);
  EXPECT_NE(area, 0xFFFE0000u);
  const auto *log = reinterpret_cast<const std::uint8_t *>(UINT64(area));
  // The AND is 0xFF only if the first and the last byte of the 0x40 are both 0xFF, as in erased
  // flash.
  EXPECT_EQ(log[0] & log[0x3F], 0xFF);
  // The single message is about the log; the wrong checksum is not reported.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("an empty log stands in"), std::string::npos);
}

TEST(SmbiosTables, DumpsWithoutAnEntryPointOrWithTheTableElsewhereAreRefused) {
  std::string error;
  EXPECT_FALSE(ParseSmbiosDump(std::vector<std::uint8_t>(64, 0), error));
  EXPECT_NE(error.find("no \"_SM_\" or \"_SM3_\""), std::string::npos);
  std::vector<std::uint8_t> bytes = fixtures::DefaultSmbiosTable().Dump(true, {3, 0});
  // Offset 0x10 is the 64-bit table address of the newer entry point.
  SetField<UINT64>(bytes, 0x10, 0x7F000000);  // a real machine's address, not an offset in the dump
  EXPECT_FALSE(ParseSmbiosDump(bytes, error));
  EXPECT_NE(error.find("is not in the dump"), std::string::npos);
  // The anchor is still there, but 16 bytes are less than the entry point's 24.
  bytes.resize(0x10);
  EXPECT_FALSE(ParseSmbiosDump(bytes, error));
}

}  // namespace
}  // namespace hostfw::tables
