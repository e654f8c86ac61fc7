// The records of the published SMBIOS table (the 3.x entry point when there is one, else the 2.x one), found
// when they are first asked for, since the table may be published after the protocol is installed. Every
// record's formatted part and string set must lie inside the table; a walk stops at the first that does not.
#include <SmbiosService.h>

#include <Guid/SmBios.h>
#include <Library/BaseMemoryLib.h>
#include <Protocol/Smbios.h>

namespace {

// Offers the published SMBIOS table through the SMBIOS protocol, for reading only: GetNext walks
// the records, while adding, changing and removing are refused. Each GetNext call looks the table
// up again and walks from its first record, so the position lives in the caller's handle and not
// here. The protocol is the first member of SmbiosInstance, which lets GetNext cast the protocol
// pointer to the instance and reach the system table.
struct SmbiosInstance {
  EFI_SMBIOS_PROTOCOL Protocol;
  EFI_SYSTEM_TABLE *SystemTable;
};

// A null Start means that no table is published; GetNext then finds no record.
struct TableView {
  const UINT8 *Start = nullptr;
  UINTN Length = 0;
};

const VOID *ConfigurationTable(EFI_SYSTEM_TABLE *SystemTable, const EFI_GUID &Guid) {
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; ++Index) {
    if (GuidEquals(&SystemTable->ConfigurationTable[Index].VendorGuid, &Guid)) {
      return SystemTable->ConfigurationTable[Index].VendorTable;
    }
  }
  return nullptr;
}

TableView FindTable(EFI_SYSTEM_TABLE *SystemTable) {
  if (const auto *Entry3 =
          static_cast<const SMBIOS_TABLE_3_0_ENTRY_POINT *>(ConfigurationTable(SystemTable, gEfiSmbios3TableGuid))) {
    // The 3.x entry point gives a maximum size, not an exact length, so the walk relies on the
    // end-of-table record to stop.
    return {reinterpret_cast<const UINT8 *>(UINTN(Entry3->TableAddress)), Entry3->TableMaximumSize};
  }
  if (const auto *Entry =
          static_cast<const SMBIOS_TABLE_ENTRY_POINT *>(ConfigurationTable(SystemTable, gEfiSmbiosTableGuid))) {
    return {reinterpret_cast<const UINT8 *>(UINTN(Entry->TableAddress)), Entry->TableLength};
  }
  return {};
}

// The size of the record at Offset with its strings, or 0 when it does not fit inside the table.
UINTN RecordSize(const TableView &Table, UINTN Offset) {
  if (Offset + sizeof(SMBIOS_STRUCTURE) > Table.Length) {
    return 0;
  }
  const UINTN Formatted = Table.Start[Offset + 1];
  // The extra 2 is for the two zero bytes that close a record even when it has no strings.
  if (Formatted < sizeof(SMBIOS_STRUCTURE) || Offset + Formatted + 2 > Table.Length) {
    return 0;
  }
  // Looks for the double zero that ends the strings. With Offset 0, a formatted part of 4 bytes
  // and the one string "A", the zeros are at 5 and 6 and the size is 7.
  for (UINTN At = Offset + Formatted; At + 1 < Table.Length; ++At) {
    if (Table.Start[At] == 0 && Table.Start[At + 1] == 0) {
      return At + 2 - Offset;
    }
  }
  return 0;
}

EFI_STATUS EFIAPI GetNext(IN CONST EFI_SMBIOS_PROTOCOL *This, IN OUT EFI_SMBIOS_HANDLE *SmbiosHandle,
                          IN EFI_SMBIOS_TYPE *Type OPTIONAL, OUT EFI_SMBIOS_TABLE_HEADER **Record,
                          OUT EFI_HANDLE *ProducerHandle OPTIONAL) {
  if (This == nullptr || SmbiosHandle == nullptr || Record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const TableView Table = FindTable(reinterpret_cast<const SmbiosInstance *>(This)->SystemTable);
  // The reserved handle asks for the first record; any other handle names the record to continue
  // after.
  bool Started = *SmbiosHandle == SMBIOS_HANDLE_PI_RESERVED;
  for (UINTN Offset = 0, Size; Table.Start != nullptr && (Size = RecordSize(Table, Offset)) != 0; Offset += Size) {
    const auto *Header = reinterpret_cast<const SMBIOS_STRUCTURE *>(Table.Start + Offset);
    if (!Started) {
      // The named record is itself passed over, so the earliest candidate is the one behind it.
      Started = Header->Handle == *SmbiosHandle;
    } else if (Type == nullptr || Header->Type == *Type) {
      *SmbiosHandle = Header->Handle;
      *Record = const_cast<EFI_SMBIOS_TABLE_HEADER *>(Header);
      if (ProducerHandle != nullptr) {
        *ProducerHandle = nullptr;
      }
      return EFI_SUCCESS;
    }
    // Tested after the match, so the end-of-table record can itself be returned, but nothing
    // behind it is looked at.
    if (Header->Type == SMBIOS_TYPE_END_OF_TABLE) {
      break;
    }
  }
  *SmbiosHandle = SMBIOS_HANDLE_PI_RESERVED;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI Add(IN CONST EFI_SMBIOS_PROTOCOL *, IN EFI_HANDLE, IN OUT EFI_SMBIOS_HANDLE *,
                      IN EFI_SMBIOS_TABLE_HEADER *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI UpdateString(IN CONST EFI_SMBIOS_PROTOCOL *, IN EFI_SMBIOS_HANDLE *, IN UINTN *, IN CHAR8 *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI Remove(IN CONST EFI_SMBIOS_PROTOCOL *, IN EFI_SMBIOS_HANDLE) {
  return EFI_UNSUPPORTED;
}

}  // namespace

EFI_STATUS SmbiosProtocolInstall(IN EFI_SYSTEM_TABLE *SystemTable, OUT EFI_HANDLE *Handle) {
  EFI_BOOT_SERVICES *BootServices = SystemTable->BootServices;
  SmbiosInstance *Instance = nullptr;
  EFI_STATUS Status =
      BootServices->AllocatePool(EfiBootServicesData, sizeof(SmbiosInstance), reinterpret_cast<VOID **>(&Instance));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Instance = {{Add, UpdateString, Remove, GetNext, 3, 2}, SystemTable};
  // Once installed, the protocol database points into the instance, so it is freed only when the
  // installation fails.
  Status = BootServices->InstallProtocolInterface(Handle, &gEfiSmbiosProtocolGuid, EFI_NATIVE_INTERFACE,
                                                  &Instance->Protocol);
  if (EFI_ERROR(Status)) {
    BootServices->FreePool(Instance);
  }
  return Status;
}
