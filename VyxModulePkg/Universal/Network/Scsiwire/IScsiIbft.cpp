// The boot table follows the driver's sessions: rebuilt after each Start that logged in and after each Stop.
// Only controllers carrying the driver's tag, which Start installs once the login succeeded, are described.
#include <Guid/Acpi.h>
#include <IndustryStandard/Acpi.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/AcpiTable.h>
#include <Protocol/PciIo.h>

#include "IScsiDriver.h"
#include "IScsiIbft.h"
#include "IScsiIbftTable.h"

namespace {

// Publishes the iSCSI boot table through the ACPI table protocol. IscsiPublishIbft removes the
// table it installed before, collects the handles with the driver's tag and passes them to
// Install, which has Describe gather each session and IscsiBuildIbft lay out the bytes. The key
// and the flag below carry the installed table from one call to the next.
constinit UINTN mIbftKey = 0;
// Tells whether mIbftKey names a table; the key's value alone does not.
constinit BOOLEAN mIbftInstalled = FALSE;

const VOID *ConfigurationTable(const EFI_GUID &Guid) {
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; ++Index) {
    if (GuidEquals(&gST->ConfigurationTable[Index].VendorGuid, &Guid)) {
      return gST->ConfigurationTable[Index].VendorTable;
    }
  }
  return nullptr;
}

// The header of the root table (the XSDT when there is one, else the RSDT), whose OEM names the table takes.
const EFI_ACPI_DESCRIPTION_HEADER *RootTable() {
  const auto *Rsdp =
      static_cast<const EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER *>(ConfigurationTable(gEfiAcpi20TableGuid));
  if (Rsdp == nullptr) {
    Rsdp = static_cast<const EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER *>(ConfigurationTable(gEfiAcpi10TableGuid));
  }
  if (Rsdp == nullptr) {
    return nullptr;
  }
  // XsdtAddress exists only from revision 2 on, so the revision is tested before the field is
  // read. A revision 0 pointer, or an XSDT address of 0, leads to the 32-bit RSDT address.
  const UINT64 Root = Rsdp->Revision > 1 && Rsdp->XsdtAddress != 0 ? Rsdp->XsdtAddress : UINT64(Rsdp->RsdtAddress);
  return reinterpret_cast<const EFI_ACPI_DESCRIPTION_HEADER *>(UINTN(Root));
}

// Bus, device and function of the PCI device the controller lies on; 0 when it lies on none.
UINT16 PciLocation(EFI_HANDLE Controller) {
  EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Controller);
  EFI_HANDLE PciHandle = nullptr;
  EFI_PCI_IO_PROTOCOL *PciIo = nullptr;
  UINTN Segment = 0, Bus = 0, Device = 0, Function = 0;
  // LocateDevicePath finds the nearest handle along the path that has PciIo, so a controller
  // layered above the card still leads to it. Only the local Path pointer is moved.
  if (Path == nullptr || EFI_ERROR(gBS->LocateDevicePath(&gEfiPciIoProtocolGuid, &Path, &PciHandle)) ||
      EFI_ERROR(gBS->HandleProtocol(PciHandle, &gEfiPciIoProtocolGuid, reinterpret_cast<VOID **>(&PciIo))) ||
      EFI_ERROR(PciIo->GetLocation(PciIo, &Segment, &Bus, &Device, &Function))) {
    return 0;
  }
  // Eight bits of bus, five of device, three of function: bus 2, device 3, function 1 gives
  // 0x0219. The segment has no place in it.
  return UINT16(Bus << 8 | Device << 3 | Function);
}

// Fills a session with pointers into the driver's record, so the table must be built before that
// record is released. FALSE, for a handle without a tag or with too short a MAC address, leaves
// the slot unwritten.
BOOLEAN Describe(EFI_HANDLE Handle, ISCSI_IBFT_SESSION *Session) {
  UINTN *Tag = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gIscsiPrivateGuid, reinterpret_cast<VOID **>(&Tag)))) {
    return FALSE;
  }
  const ISCSI_CONTROLLER_DATA *Data = IscsiDataFromTag(Tag);
  EFI_MAC_ADDRESS Mac{};
  UINTN MacSize = 0;
  if (EFI_ERROR(NetGetHandleMacAddress(Data->Controller, &Mac, &MacSize)) || MacSize < sizeof(Session->Mac)) {
    return FALSE;
  }
  *Session = {&Data->Session.Config,
              &Data->Session.Chap,
              Data->Session.InitiatorName,
              Data->Session.PrimaryDns,
              Data->Session.SecondaryDns,
              Data->Session.DhcpServer,
              NetGetHandleVlanId(Data->Controller),
              {},
              PciLocation(Data->Controller)};
  CopyMem(Session->Mac, Mac.Addr, sizeof(Session->Mac));
  return TRUE;
}

VOID Install(EFI_ACPI_TABLE_PROTOCOL *Acpi, const EFI_ACPI_DESCRIPTION_HEADER *Root, EFI_HANDLE *Handles, UINTN Count) {
  auto *Sessions = static_cast<ISCSI_IBFT_SESSION *>(PoolAllocZero(Count * sizeof(ISCSI_IBFT_SESSION)));
  auto *Table = static_cast<UINT8 *>(PoolAllocZero(ISCSI_IBFT_LENGTH));
  if (Sessions != nullptr && Table != nullptr) {
    UINTN Described = 0;
    for (UINTN Index = 0; Index < Count; ++Index) {
      // The slot index moves on only after a success, which keeps the array without gaps: if the
      // second of three handles fails, slots 0 and 1 hold the first and third.
      Described += Describe(Handles[Index], &Sessions[Described]) ? 1 : 0;
    }
    UINT64 OemTableId = 0;
    // Copied as bytes, since the firmware's table need not be aligned for a UINT64.
    CopyMem(&OemTableId, &Root->OemTableId, sizeof(OemTableId));
    const UINTN Held = IscsiBuildIbft(Table, Root->OemId, OemTableId, Sessions, Described);
    if (Held < Described) {
      DEBUG_MSG(DebugLevelError, "Scsiwire: the iBFT has room for %d of %d sessions\n", Held, Described);
    }
    // With nothing held there is no table to install, and EFI_NOT_FOUND serves only to keep the
    // flag FALSE. InstallAcpiTable makes its own copy, so the buffer can be cleared and freed
    // below.
    const EFI_STATUS Status =
        Held == 0 ? EFI_NOT_FOUND : Acpi->InstallAcpiTable(Acpi, Table, ISCSI_IBFT_LENGTH, &mIbftKey);
    mIbftInstalled = !EFI_ERROR(Status);
    if (Held != 0 && EFI_ERROR(Status)) {
      DEBUG_MSG(DebugLevelError, "Scsiwire: the iBFT cannot be installed: %r\n", Status);
    }
  }
  if (Table != nullptr) {
    ZeroMem(Table, ISCSI_IBFT_LENGTH);  // it held the CHAP secrets
    PoolFree(Table);
  }
  if (Sessions != nullptr) {
    PoolFree(Sessions);
  }
}

}  // namespace

VOID IscsiPublishIbft() {
  EFI_ACPI_TABLE_PROTOCOL *Acpi = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiAcpiTableProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Acpi)))) {
    return;
  }
  const EFI_ACPI_DESCRIPTION_HEADER *Root = RootTable();
  if (Root == nullptr) {
    return;
  }
  if (mIbftInstalled) {
    const EFI_STATUS Status = Acpi->UninstallAcpiTable(Acpi, mIbftKey);
    if (EFI_ERROR(Status)) {
      DEBUG_MSG(DebugLevelError, "Scsiwire: the old iBFT cannot be taken away: %r\n", Status);
      // The flag and key are kept, so the next call tries again, and no second table is added
      // beside the old one.
      return;
    }
    mIbftInstalled = FALSE;
  }
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  // Also the way out after the last session has stopped: no handle has the tag, and the old table
  // is already gone.
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gIscsiPrivateGuid, nullptr, &Count, &Handles))) {
    return;
  }
  Install(Acpi, Root, Handles, Count);
  PoolFree(Handles);
}
