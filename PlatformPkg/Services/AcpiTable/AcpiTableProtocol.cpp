/*
 * Keeps an array of table addresses and turns it into a fresh XSDT each time a table is added or
 * removed. Installation fills the array from the root table it finds, builds an RSDP of its own,
 * publishes once and only then exposes the protocol. Both protocol calls change the array first
 * and publish afterwards, and they undo the array change when publishing fails. Adopted tables are
 * only listed, while installed ones are page-allocated copies that removal wipes and frees.
 */
#include <AcpiTableService.h>

#include <Guid/Acpi.h>
#include <IndustryStandard/Acpi.h>
#include <Library/BaseMemoryLib.h>
#include <Protocol/AcpiTable.h>

namespace {

constexpr UINTN kChecksumOffset = OFFSET_OF(EFI_ACPI_DESCRIPTION_HEADER, Checksum);
constexpr UINT64 kRsdpSignature = 0x2052545020445352ULL;  // "RSD PTR "

// Only Address goes into the XSDT; the other two fields serve the removal of a copy.
struct TableEntry {
  EFI_PHYSICAL_ADDRESS Address;
  UINTN Pages;  // 0 for a table the firmware published before: it stays the firmware's
  UINTN Key;    // 0 for those too, so no key reaches them
};

struct AcpiTableInstance {
  // Must stay the first member: the protocol calls cast This straight back to the instance.
  EFI_ACPI_TABLE_PROTOCOL Protocol;
  EFI_BOOT_SERVICES *BootServices;
  EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER *Rsdp;
  EFI_PHYSICAL_ADDRESS Xsdt;
  // 0 until the first XSDT is written; PublishRoot and the installation's failure path test it
  // before they free Xsdt.
  UINTN XsdtPages;
  TableEntry *Entries;
  UINTN Count;
  UINTN Capacity;
  // Starts at 1 and advances only when an installation succeeds, because 0 marks adopted tables.
  UINTN NextKey;
  UINT8 OemId[6];
  UINT64 OemTableId;
};

UINT8 ByteSum(const VOID *Bytes, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; ++Index) {
    Sum = UINT8(Sum + static_cast<const UINT8 *>(Bytes)[Index]);
  }
  return Sum;
}

// Makes the bytes sum to 0 modulo 256. The checksum byte is cleared first so that its old value
// does not count: if the other bytes sum to 0xF3, it becomes 0x0D.
VOID SealChecksum(VOID *Bytes, UINTN Length, UINTN ChecksumOffset) {
  auto *Checksum = static_cast<UINT8 *>(Bytes) + ChecksumOffset;
  *Checksum = 0;
  *Checksum = UINT8(0 - ByteSum(Bytes, Length));
}

const VOID *ConfigurationTable(EFI_SYSTEM_TABLE *SystemTable, const EFI_GUID &Guid) {
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; ++Index) {
    if (GuidEquals(&SystemTable->ConfigurationTable[Index].VendorGuid, &Guid)) {
      return SystemTable->ConfigurationTable[Index].VendorTable;
    }
  }
  return nullptr;
}

// Makes room for Count entries in total, not for Count more. It grows to twice the request, at
// least 8, so a request for 9 gives 18 and later additions seldom reallocate. The old array is
// freed only after the copy, so a failed allocation changes nothing.
EFI_STATUS Reserve(AcpiTableInstance *Instance, UINTN Count) {
  if (Count <= Instance->Capacity) {
    return EFI_SUCCESS;
  }
  const UINTN Capacity = Count < 8 ? 8 : Count * 2;
  TableEntry *Entries = nullptr;
  const EFI_STATUS Status = Instance->BootServices->AllocatePool(EfiBootServicesData, Capacity * sizeof(TableEntry),
                                                                 reinterpret_cast<VOID **>(&Entries));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Instance->Entries != nullptr) {
    CopyMem(Entries, Instance->Entries, Instance->Count * sizeof(TableEntry));
    Instance->BootServices->FreePool(Instance->Entries);
  }
  Instance->Entries = Entries;
  Instance->Capacity = Capacity;
  return EFI_SUCCESS;
}

// The tables the firmware's root table lists (its XSDT, else its RSDT), and its OEM identification.
EFI_STATUS AdoptRootTable(AcpiTableInstance *Instance, const EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER *Rsdp) {
  // The revision is tested before XsdtAddress is read, because a first-revision RSDP ends before
  // that field.
  const bool Extended =
      Rsdp->Revision >= EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER_REVISION && Rsdp->XsdtAddress != 0;
  const UINT64 RootAddress = Extended ? Rsdp->XsdtAddress : Rsdp->RsdtAddress;
  // The RSDP's OEM ID is the fallback; the root table's own replaces it below when that table has
  // a complete header.
  CopyMem(Instance->OemId, Rsdp->OemId, sizeof(Instance->OemId));
  if (RootAddress == 0) {
    return EFI_SUCCESS;
  }
  const auto *Root = reinterpret_cast<const UINT8 *>(UINTN(RootAddress));
  EFI_ACPI_DESCRIPTION_HEADER Header;
  CopyMem(&Header, Root, sizeof(Header));
  if (Header.Length < sizeof(Header)) {
    return EFI_SUCCESS;  // a root table that lists nothing
  }
  CopyMem(Instance->OemId, Header.OemId, sizeof(Instance->OemId));
  Instance->OemTableId = Header.OemTableId;
  const UINTN Width = Extended ? sizeof(UINT64) : sizeof(UINT32);
  // With the 36-byte header, a Length of 60 means (60 - 36) / 8 = 3 entries in an XSDT, but 6 in
  // an RSDT.
  const UINTN Count = (Header.Length - sizeof(Header)) / Width;
  const EFI_STATUS Status = Reserve(Instance, Count);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINTN Index = 0; Index < Count; ++Index) {
    // Cleared on each turn because an RSDT entry fills only the low four bytes.
    UINT64 Address = 0;
    // Copied rather than dereferenced: XSDT entries start 36 bytes into the table, so they are not
    // aligned to 8 bytes.
    CopyMem(&Address, Root + sizeof(Header) + Index * Width, Width);
    // Empty slots are dropped, so Instance->Count can end below the number reserved.
    if (Address != 0) {
      Instance->Entries[Instance->Count++] = {Address, 0, 0};
    }
  }
  return EFI_SUCCESS;
}

// Writes a new XSDT of the entries and points the RSDP at it; the old XSDT stays when there is no memory.
EFI_STATUS PublishRoot(AcpiTableInstance *Instance) {
  EFI_BOOT_SERVICES *BootServices = Instance->BootServices;
  const UINTN Size = sizeof(EFI_ACPI_DESCRIPTION_HEADER) + Instance->Count * sizeof(UINT64);
  const UINTN Pages = EFI_SIZE_TO_PAGES(Size);
  EFI_PHYSICAL_ADDRESS Address = 0;
  // The new XSDT is built beside the old one, which stays in use until the RSDP is switched. ACPI
  // reclaim memory keeps it readable for the operating system after boot services end.
  EFI_STATUS Status = BootServices->AllocatePages(AllocateAnyPages, EfiACPIReclaimMemory, Pages, &Address);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  auto *Xsdt = reinterpret_cast<UINT8 *>(UINTN(Address));
  EFI_ACPI_DESCRIPTION_HEADER Header = {};
  Header.Signature = EFI_ACPI_SIGNATURE('X', 'S', 'D', 'T');
  Header.Length = UINT32(Size);
  Header.Revision = 1;
  CopyMem(Header.OemId, Instance->OemId, sizeof(Header.OemId));
  Header.OemTableId = Instance->OemTableId;
  Header.OemRevision = 1;
  Header.CreatorId = EFI_ACPI_SIGNATURE('V', 'Y', 'X', ' ');
  Header.CreatorRevision = 1;
  CopyMem(Xsdt, &Header, sizeof(Header));
  for (UINTN Index = 0; Index < Instance->Count; ++Index) {
    CopyMem(Xsdt + sizeof(Header) + Index * sizeof(UINT64), &Instance->Entries[Index].Address, sizeof(UINT64));
  }
  // Sealed last, since the checksum covers the entries as well as the header.
  SealChecksum(Xsdt, Size, kChecksumOffset);

  EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER *Rsdp = Instance->Rsdp;
  Rsdp->XsdtAddress = Address;
  // The order of the two seals matters. The first covers only the 20 bytes of the ACPI 1.0 part;
  // the extended one covers the whole structure, the first checksum byte included, so it must come
  // second.
  SealChecksum(Rsdp, EFI_ACPI_1_0_RSDP_SIZE, OFFSET_OF(EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER, Checksum));
  SealChecksum(Rsdp, sizeof(*Rsdp), OFFSET_OF(EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER, ExtendedChecksum));
  // The old XSDT is freed only now that the RSDP no longer points at it.
  if (Instance->XsdtPages != 0) {
    BootServices->FreePages(Instance->Xsdt, Instance->XsdtPages);
  }
  Instance->Xsdt = Address;
  Instance->XsdtPages = Pages;
  // Installed again on every change, so that those who watch the ACPI table's event group hear of it.
  return BootServices->InstallConfigurationTable(&gEfiAcpi20TableGuid, Rsdp);
}

EFI_STATUS EFIAPI InstallAcpiTable(IN EFI_ACPI_TABLE_PROTOCOL *This, IN VOID *AcpiTableBuffer,
                                   IN UINTN AcpiTableBufferSize, OUT UINTN *TableKey) {
  if (This == nullptr || AcpiTableBuffer == nullptr || TableKey == nullptr ||
      AcpiTableBufferSize < sizeof(EFI_ACPI_DESCRIPTION_HEADER)) {
    return EFI_INVALID_PARAMETER;
  }
  auto *Instance = reinterpret_cast<AcpiTableInstance *>(This);
  EFI_ACPI_DESCRIPTION_HEADER Header;
  CopyMem(&Header, AcpiTableBuffer, sizeof(Header));
  // The header's length must match the buffer, because the copy is sized by one and the wipe on
  // removal by the other. Root tables and the RSDP are refused since the service writes its own;
  // 'RSD ' is the first half of the RSDP's eight-byte signature.
  if (Header.Length != AcpiTableBufferSize || Header.Signature == EFI_ACPI_SIGNATURE('X', 'S', 'D', 'T') ||
      Header.Signature == EFI_ACPI_SIGNATURE('R', 'S', 'D', 'T') ||
      Header.Signature == EFI_ACPI_SIGNATURE('R', 'S', 'D', ' ')) {
    return EFI_INVALID_PARAMETER;
  }
  // These two are reached through the FADT, not the root table; this service does not rewrite the FADT.
  if (Header.Signature == EFI_ACPI_SIGNATURE('D', 'S', 'D', 'T') ||
      Header.Signature == EFI_ACPI_SIGNATURE('F', 'A', 'C', 'S')) {
    return EFI_UNSUPPORTED;
  }
  // Reserved before the pages are allocated, so a failure here leaves nothing to undo and the
  // append below cannot fail.
  EFI_STATUS Status = Reserve(Instance, Instance->Count + 1);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const UINTN Pages = EFI_SIZE_TO_PAGES(AcpiTableBufferSize);
  EFI_PHYSICAL_ADDRESS Address = 0;
  Status = Instance->BootServices->AllocatePages(AllocateAnyPages, EfiACPIReclaimMemory, Pages, &Address);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  auto *Copy = reinterpret_cast<UINT8 *>(UINTN(Address));
  CopyMem(Copy, AcpiTableBuffer, AcpiTableBufferSize);
  SealChecksum(Copy, AcpiTableBufferSize, kChecksumOffset);
  // The key is provisional: NextKey moves on only after publishing succeeds, so a failed call uses
  // up no key.
  Instance->Entries[Instance->Count++] = {Address, Pages, Instance->NextKey};
  Status = PublishRoot(Instance);
  if (EFI_ERROR(Status)) {
    Instance->Count--;
    ZeroMem(Copy, AcpiTableBufferSize);
    Instance->BootServices->FreePages(Address, Pages);
    return Status;
  }
  *TableKey = Instance->NextKey++;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UninstallAcpiTable(IN EFI_ACPI_TABLE_PROTOCOL *This, IN UINTN TableKey) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *Instance = reinterpret_cast<AcpiTableInstance *>(This);
  UINTN Index = 0;
  // A TableKey of 0 matches nothing and runs to the end of the array, which protects the adopted
  // entries that carry that key.
  while (Index < Instance->Count && (TableKey == 0 || Instance->Entries[Index].Key != TableKey)) {
    ++Index;
  }
  if (Index == Instance->Count) {
    return EFI_NOT_FOUND;
  }
  // Kept aside because the shift below overwrites the slot, while the address and page count are
  // still needed to restore or free the table.
  const TableEntry Removed = Instance->Entries[Index];
  // Source and destination overlap, which CopyMem allows. Removing the last entry copies zero
  // bytes.
  CopyMem(&Instance->Entries[Index], &Instance->Entries[Index + 1], (Instance->Count - Index - 1) * sizeof(TableEntry));
  Instance->Count--;
  const EFI_STATUS Status = PublishRoot(Instance);
  if (EFI_ERROR(Status)) {
    // Opens the gap again. Count is already one lower, so Count - Index is the number of entries
    // that moved: removing index 1 of 5 shifts three down, and 4 - 1 = 3 go back.
    CopyMem(&Instance->Entries[Index + 1], &Instance->Entries[Index], (Instance->Count - Index) * sizeof(TableEntry));
    Instance->Entries[Index] = Removed;
    Instance->Count++;
    return Status;
  }
  // The table may have held secrets (an iBFT's CHAP secrets): nothing of it stays in freed memory.
  auto *Table = reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER *>(UINTN(Removed.Address));
  ZeroMem(Table, Table->Length);
  Instance->BootServices->FreePages(Removed.Address, Removed.Pages);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS AcpiTableProtocolInstall(IN EFI_SYSTEM_TABLE *SystemTable, IN OUT EFI_HANDLE *Handle) {
  const auto *Found20 = static_cast<const EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER *>(
      ConfigurationTable(SystemTable, gEfiAcpi20TableGuid));
  // Found20 is kept apart from Found because the failure path restores what stood under the ACPI
  // 2.0 GUID, which is NULL when only the 1.0 GUID had a root pointer.
  const auto *Found = Found20;
  if (Found == nullptr) {
    Found = static_cast<const EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER *>(
        ConfigurationTable(SystemTable, gEfiAcpi10TableGuid));
  }
  if (Found == nullptr || Found->Signature != kRsdpSignature) {
    return EFI_NOT_FOUND;
  }
  EFI_BOOT_SERVICES *BootServices = SystemTable->BootServices;
  AcpiTableInstance *Instance = nullptr;
  EFI_STATUS Status =
      BootServices->AllocatePool(EfiBootServicesData, sizeof(AcpiTableInstance), reinterpret_cast<VOID **>(&Instance));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Instance = {{InstallAcpiTable, UninstallAcpiTable}, BootServices, nullptr, 0, 0, nullptr, 0, 0, 1, {}, 0};
  // Stays 0 until the page is allocated, which tells the cleanup whether there is one to free.
  // Each step below runs only if those before it succeeded, so one cleanup block serves them all.
  EFI_PHYSICAL_ADDRESS RsdpAddress = 0;
  Status = AdoptRootTable(Instance, Found);
  if (!EFI_ERROR(Status)) {
    Status = BootServices->AllocatePages(AllocateAnyPages, EfiACPIReclaimMemory, 1, &RsdpAddress);
  }
  if (!EFI_ERROR(Status)) {
    Instance->Rsdp = reinterpret_cast<EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER *>(UINTN(RsdpAddress));
    *Instance->Rsdp = {};
    Instance->Rsdp->Signature = kRsdpSignature;
    CopyMem(Instance->Rsdp->OemId, Instance->OemId, sizeof(Instance->OemId));
    Instance->Rsdp->Revision = EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER_REVISION;
    Instance->Rsdp->Length = sizeof(EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER);
    // Fills in what is still missing from the RSDP: XsdtAddress and both checksums.
    Status = PublishRoot(Instance);
  }
  if (!EFI_ERROR(Status)) {
    // Comes last, so that no driver can call the service before its root table is in place.
    Status = BootServices->InstallProtocolInterface(Handle, &gEfiAcpiTableProtocolGuid, EFI_NATIVE_INTERFACE,
                                                    &Instance->Protocol);
  }
  if (EFI_ERROR(Status)) {
    // The firmware's own root pointer comes back (or none, where it had only a first-revision one), so its
    // tables stay where they were found.
    if (Instance->XsdtPages != 0) {
      // The configuration table is put back before the XSDT and RSDP it led to are freed. A NULL
      // table deletes the entry.
      BootServices->InstallConfigurationTable(&gEfiAcpi20TableGuid,
                                              const_cast<VOID *>(static_cast<const VOID *>(Found20)));
      BootServices->FreePages(Instance->Xsdt, Instance->XsdtPages);
    }
    if (RsdpAddress != 0) {
      BootServices->FreePages(RsdpAddress, 1);
    }
    if (Instance->Entries != nullptr) {
      BootServices->FreePool(Instance->Entries);
    }
    BootServices->FreePool(Instance);
  }
  return Status;
}
