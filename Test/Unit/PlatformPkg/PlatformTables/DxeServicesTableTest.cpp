// The DXE services table carries a valid header and answers honestly that it manages nothing.
#include <DxeServicesTable.h>
#include <gtest/gtest.h>

#include "Core/Machine.h"

namespace {

// Takes the table that PlatformDxeServicesTable makes from a host machine's boot services,
// recomputes its header CRC with those same services, and calls three of its functions to see each
// refusal come back as a status.
TEST(DxeServicesTable, HeaderCrcMatchesAndServicesRefuse) {
  hostfw::Machine Machine;
  EFI_BOOT_SERVICES *BootServices = Machine.BootServices();
  EFI_DXE_SERVICES *Table = PlatformDxeServicesTable(BootServices);
  ASSERT_EQ(Table->Hdr.Signature, DXE_SERVICES_SIGNATURE);
  ASSERT_EQ(Table->Hdr.HeaderSize, sizeof(EFI_DXE_SERVICES));

  EFI_DXE_SERVICES Copy = *Table;
  // The header's checksum is defined with its own CRC32 field as zero, so the field is cleared
  // before summing. A copy is used to leave the live table's stored value in place for the
  // comparison.
  Copy.Hdr.CRC32 = 0;
  UINT32 Crc = 0;
  ASSERT_EQ(BootServices->CalculateCrc32(&Copy, sizeof(Copy), &Crc), EFI_SUCCESS);
  EXPECT_EQ(Table->Hdr.CRC32, Crc);

  EXPECT_EQ(Table->Dispatch(), EFI_NOT_FOUND);
  EXPECT_EQ(Table->FreeMemorySpace(0, 0x1000), EFI_UNSUPPORTED);
  UINTN Count = 0;
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR *Map = nullptr;
  EXPECT_EQ(Table->GetMemorySpaceMap(&Count, &Map), EFI_UNSUPPORTED);
}

}  // namespace
