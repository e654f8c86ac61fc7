/*
 * Checks the tables a machine hands to its images: the system, boot, runtime and DXE services
 * tables, the HOB list and the configuration table entries. Two helpers serve most of it: one
 * recomputes a header's CRC through the boot service itself, the other finds a configuration table
 * by GUID. Tests that change a table recompute the CRC afterwards, since a stored value that was
 * not refreshed would no longer match. The ExitBootServices test shuts boot services down, so its
 * remaining checks use runtime services and one deliberate late call.
 */
#include "MachineTest.h"

#include "Core/Crc32.h"

#include <Guid/DxeServices.h>
#include <Guid/HobList.h>
#include <Guid/HostMmio.h>

#include <cstring>
#include <vector>

namespace hostfw::test {
namespace {

using SystemTableTest = MachineTest;

// What CalculateCrc32 says of a table header with its CRC field zeroed.
UINT32 HeaderCrc(EFI_BOOT_SERVICES *bs, const void *table, UINT32 size) {
  // Works on a copy, so the live table keeps its stored CRC while the field is cleared.
  std::vector<UINT8> copy(static_cast<const UINT8 *>(table), static_cast<const UINT8 *>(table) + size);
  std::memset(copy.data() + OFFSET_OF(EFI_TABLE_HEADER, CRC32), 0, sizeof(UINT32));
  UINT32 crc = 0;
  EXPECT_EQ(bs->CalculateCrc32(copy.data(), copy.size(), &crc), EFI_SUCCESS);
  return crc;
}

// Gives nullptr when no entry has the GUID, which the tests also use to prove that a table was
// removed.
VOID *FindTable(EFI_SYSTEM_TABLE *st, const EFI_GUID &guid) {
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i) {
    if (std::memcmp(&st->ConfigurationTable[i].VendorGuid, &guid, sizeof guid) == 0) {
      return st->ConfigurationTable[i].VendorTable;
    }
  }
  return nullptr;
}

TEST(Crc32, MatchesTheIeeeCheckValue) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  // With no input, the initial all-ones value and the final inversion cancel out to 0.
  EXPECT_EQ(Crc32("", 0), 0u);
}

TEST_F(SystemTableTest, HeadersCarryTheirSignaturesAndCrcs) {
  EXPECT_EQ(st->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
  // The major revision is in the upper 16 bits, so anything above 0x1FFFF is major version 2 or
  // later.
  EXPECT_GT(st->Hdr.Revision, 0x1FFFFu);
  EXPECT_EQ(st->Hdr.HeaderSize, sizeof(EFI_SYSTEM_TABLE));
  EXPECT_EQ(st->Hdr.CRC32, HeaderCrc(bs, st, st->Hdr.HeaderSize));
  EXPECT_EQ(bs->Hdr.Signature, EFI_BOOT_SERVICES_SIGNATURE);
  EXPECT_EQ(bs->Hdr.CRC32, HeaderCrc(bs, bs, bs->Hdr.HeaderSize));
  EXPECT_EQ(rt->Hdr.Signature, EFI_RUNTIME_SERVICES_SIGNATURE);
  EXPECT_EQ(rt->Hdr.CRC32, HeaderCrc(bs, rt, rt->Hdr.HeaderSize));
  EXPECT_EQ(std::u16string(st->FirmwareVendor), u"Vyx");
}

TEST_F(SystemTableTest, CrcFollowsEveryChange) {
  static EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL out{};
  int table = 0;
  machine.SetConsoleOut(machine.FirmwareImage(), &out);
  EXPECT_EQ(st->ConOut, &out);
  // Setting the console changed a field under the CRC, so this matches only if the header was
  // summed again.
  EXPECT_EQ(st->Hdr.CRC32, HeaderCrc(bs, st, st->Hdr.HeaderSize));
  ASSERT_EQ(bs->InstallConfigurationTable(G(kProtocolA), &table), EFI_SUCCESS);
  EXPECT_EQ(st->Hdr.CRC32, HeaderCrc(bs, st, st->Hdr.HeaderSize));
}

TEST_F(SystemTableTest, CalculateCrc32RefusesEmptyOrMissingArguments) {
  UINT32 crc = 0;
  char data[1] = {0};
  EXPECT_EQ(bs->CalculateCrc32(nullptr, 1, &crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->CalculateCrc32(data, 0, &crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->CalculateCrc32(data, 1, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(SystemTableTest, DxeServicesAndMmioTablesArePresentFromTheStart) {
  auto *dxe = static_cast<EFI_DXE_SERVICES *>(FindTable(st, gEfiDxeServicesTableGuid));
  ASSERT_NE(dxe, nullptr);
  EXPECT_EQ(dxe->Hdr.Signature, DXE_SERVICES_SIGNATURE);
  EXPECT_EQ(dxe->Hdr.CRC32, HeaderCrc(bs, dxe, dxe->Hdr.HeaderSize));
  // EFI_NOT_FOUND is the answer for a dispatcher that had no driver to start.
  EXPECT_EQ(dxe->Dispatch(), EFI_NOT_FOUND);
  auto *mmio = static_cast<VYX_HOST_MMIO_TABLE *>(FindTable(st, gVyxHostMmioTableGuid));
  ASSERT_NE(mmio, nullptr);
  EXPECT_EQ(mmio->Revision, VYX_HOST_MMIO_TABLE_REVISION);
}

// Walks a HOB list as its readers do, checking every length against the end HOB.
std::vector<const EFI_HOB_GENERIC_HEADER *> WalkHobs(const void *list) {
  std::vector<const EFI_HOB_GENERIC_HEADER *> hobs;
  // Each step advances by the HOB's own length. The end HOB is included in the result, and a zero
  // length or more than 100 entries also stops the walk, so a broken list cannot loop forever.
  for (auto *hob = static_cast<const EFI_HOB_GENERIC_HEADER *>(list);;
       hob = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(reinterpret_cast<const UINT8 *>(hob) + hob->HobLength)) {
    hobs.push_back(hob);
    EXPECT_EQ(hob->HobLength % 8, 0);
    if (hob->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || hob->HobLength == 0 || hobs.size() > 100) {
      return hobs;
    }
  }
}

TEST_F(SystemTableTest, HobListStartsWithTheHandoffTableAndTakesGuidHobs) {
  const UINT8 data[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(machine.AddGuidHob(kProtocolB, data, sizeof data));
  const void *list = FindTable(st, gEfiHobListGuid);
  ASSERT_NE(list, nullptr);
  const auto hobs = WalkHobs(list);
  // The handoff table, the one GUID HOB added above and the end HOB.
  ASSERT_EQ(hobs.size(), 3u);
  const auto *handoff = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE *>(hobs[0]);
  EXPECT_EQ(handoff->Header.HobType, EFI_HOB_TYPE_HANDOFF);
  EXPECT_EQ(handoff->BootMode, BOOT_WITH_FULL_CONFIGURATION);
  // The field holds the address of the end HOB itself, not of the byte after it.
  EXPECT_EQ(handoff->EfiEndOfHobList, reinterpret_cast<EFI_PHYSICAL_ADDRESS>(hobs[2]));
  const auto *guidHob = reinterpret_cast<const EFI_HOB_GUID_TYPE *>(hobs[1]);
  EXPECT_EQ(guidHob->Header.HobType, EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_EQ(std::memcmp(&guidHob->Name, &kProtocolB, sizeof kProtocolB), 0);
  // The 8-byte header, 16-byte GUID and 5 data bytes make 29, rounded up to the next multiple of
  // 8.
  EXPECT_EQ(guidHob->Header.HobLength, 32);
  EXPECT_EQ(std::memcmp(guidHob + 1, data, sizeof data), 0);
  EXPECT_EQ(hobs[2]->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);

  // HobLength is a 16-bit field, so 0x10000 bytes of data cannot be described by one HOB.
  std::vector<UINT8> tooLarge(0x10000);
  EXPECT_FALSE(machine.AddGuidHob(kProtocolB, tooLarge.data(), tooLarge.size()));
}

// The context must point to an int that outlives the event.
void EFIAPI CountSignal(EFI_EVENT, VOID *context) {
  ++*static_cast<int *>(context);
}

TEST_F(SystemTableTest, ConfigurationTableInstallsReplacesRemovesAndSignalsItsGroup) {
  int signals = 0;
  EFI_EVENT event = nullptr;
  // The event joins the group named by the same GUID as the table, which is what ties it to
  // changes of that table.
  ASSERT_EQ(bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountSignal, &signals, &kProtocolA, &event),
            EFI_SUCCESS);
  const UINTN before = st->NumberOfTableEntries;
  int first = 0;
  int second = 0;
  EXPECT_EQ(bs->InstallConfigurationTable(nullptr, &first), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->InstallConfigurationTable(G(kProtocolA), nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(bs->InstallConfigurationTable(G(kProtocolA), &first), EFI_SUCCESS);
  EXPECT_EQ(st->NumberOfTableEntries, before + 1);
  EXPECT_EQ(FindTable(st, kProtocolA), &first);
  EXPECT_EQ(bs->InstallConfigurationTable(G(kProtocolA), &second), EFI_SUCCESS);
  // Replacing an entry reuses its slot, so the count stays the same.
  EXPECT_EQ(st->NumberOfTableEntries, before + 1);
  EXPECT_EQ(FindTable(st, kProtocolA), &second);
  EXPECT_EQ(bs->InstallConfigurationTable(G(kProtocolA), nullptr), EFI_SUCCESS);
  EXPECT_EQ(st->NumberOfTableEntries, before);
  EXPECT_EQ(FindTable(st, kProtocolA), nullptr);
  // One signal each for the install, the replacement and the removal; the two refused calls add
  // none.
  EXPECT_EQ(signals, 3);
  EXPECT_EQ(bs->CloseEvent(event), EFI_SUCCESS);
}

TEST_F(SystemTableTest, MonotonicCountsRise) {
  UINT64 first = 0;
  UINT64 second = 0;
  ASSERT_EQ(bs->GetNextMonotonicCount(&first), EFI_SUCCESS);
  ASSERT_EQ(bs->GetNextMonotonicCount(&second), EFI_SUCCESS);
  EXPECT_EQ(second, first + 1);
  UINT32 high = 0;
  // This raises the upper 32 bits of the same counter, so the next 64-bit count must carry the
  // returned value in its upper half.
  ASSERT_EQ(rt->GetNextHighMonotonicCount(&high), EFI_SUCCESS);
  ASSERT_EQ(bs->GetNextMonotonicCount(&first), EFI_SUCCESS);
  EXPECT_EQ(first >> 32, high);
  EXPECT_EQ(bs->GetNextMonotonicCount(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->GetNextHighMonotonicCount(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(SystemTableTest, ExitBootServicesChecksTheMapKeyAndSignalsItsGroup) {
  int signals = 0;
  EFI_EVENT event = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, CountSignal, &signals, &event), EFI_SUCCESS);
  UINTN size = 0;
  UINTN key = 0;
  UINTN descriptorSize = 0;
  UINT32 version = 0;
  // A size of 0 makes the call report how many bytes the map needs.
  ASSERT_EQ(bs->GetMemoryMap(&size, nullptr, &key, &descriptorSize, &version), EFI_BUFFER_TOO_SMALL);
  // The buffer has exactly the reported size, so the next call succeeds only if the map has not
  // grown in between.
  std::vector<UINT8> map(size);
  ASSERT_EQ(
      bs->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(map.data()), &key, &descriptorSize, &version),
      EFI_SUCCESS);
  // A key that does not match the current map is refused before the event group is signalled, so
  // the caller can still retry.
  EXPECT_EQ(bs->ExitBootServices(machine.FirmwareImage(), key + 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(signals, 0);
  EXPECT_EQ(bs->ExitBootServices(machine.FirmwareImage(), key), EFI_SUCCESS);
  EXPECT_EQ(signals, 1);
  EXPECT_EQ(st->BootServices, nullptr);
  // Runtime services go on; a boot service now is a fault of the caller.
  EFI_TIME time{};
  EXPECT_EQ(rt->GetTime(&time, nullptr), EFI_SUCCESS);
  // The system table no longer points to boot services, so the call goes through the fixture's own
  // pointer. It has to end the run instead of returning a status.
  const RunResult result = machine.Run([&] { return bs->Stall(1); });
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.ended->kind, RunEndKind::Assertion);
}

}  // namespace
}  // namespace hostfw::test
