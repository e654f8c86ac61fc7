// The host: device registers live in hostfw's models, reached through the MMIO table that hostfw
// installs in the system configuration table before it starts an image. The entry glue records
// the system table before the first constructor; the table is looked up on the first access.
// Without it (no hostfw, or no table) the accesses behave as on an address no model claims:
// loads give all ones and stores are dropped.
#include <Guid/HostMmio.h>
#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>

#include "IoLibInternals.h"

namespace {

constinit EFI_SYSTEM_TABLE *mSystemTable = nullptr;
constinit VYX_HOST_MMIO_TABLE *mMmioTable = nullptr;

VYX_HOST_MMIO_TABLE *MmioTable() {
  if (mMmioTable == nullptr && mSystemTable != nullptr) {
    for (UINTN Index = 0; Index < mSystemTable->NumberOfTableEntries; Index++) {
      const EFI_CONFIGURATION_TABLE &Entry = mSystemTable->ConfigurationTable[Index];
      if (InternalMemGuidEquals(&Entry.VendorGuid, &gVyxHostMmioTableGuid)) {
        auto *Table = static_cast<VYX_HOST_MMIO_TABLE *>(Entry.VendorTable);
        if (Table != nullptr && Table->Revision >= VYX_HOST_MMIO_TABLE_REVISION) {
          mMmioTable = Table;
        }
        break;
      }
    }
  }
  return mMmioTable;
}

}  // namespace

VOID EFIAPI IoLibRecordSystemTable(IN EFI_SYSTEM_TABLE *SystemTable) {
  mSystemTable = SystemTable;
  mMmioTable = nullptr;
}

UINT64 InternalIoLibRead(UINTN Address, UINTN Width) {
  VYX_HOST_MMIO_TABLE *Table = MmioTable();
  if (Table == nullptr) {
    return Width == 8 ? ~UINT64(0) : (UINT64(1) << (Width * 8)) - 1;
  }
  return Table->Read(Address, Width);
}

VOID InternalIoLibWrite(UINTN Address, UINTN Width, UINT64 Value) {
  if (VYX_HOST_MMIO_TABLE *Table = MmioTable(); Table != nullptr) {
    Table->Write(Address, Width, Value);
  }
}
