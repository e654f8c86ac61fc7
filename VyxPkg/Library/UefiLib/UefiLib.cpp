// Configuration tables, variables read into pool buffers, and firmware-file nodes.
#include <Library/UefiLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

EFI_STATUS EFIAPI FindConfigurationTable(IN CONST EFI_GUID *TableGuid, OUT VOID **Table) {
  ASSERT_NOT_NULL(TableGuid);
  ASSERT_NOT_NULL(Table);
  *Table = nullptr;
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    if (GuidEquals(TableGuid, &gST->ConfigurationTable[Index].VendorGuid)) {
      *Table = gST->ConfigurationTable[Index].VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI ReadVariableToPool(IN CONST CHAR16 *Name, IN CONST EFI_GUID *Guid, OUT VOID **Value,
                                     OUT UINTN *Size OPTIONAL) {
  ASSERT_TEXT(Name != nullptr && Guid != nullptr && Value != nullptr,
              "Name != ((void *) 0) && Guid != ((void *) 0) && Value != ((void *) 0)");
  *Value = nullptr;
  if (Size != nullptr) {
    *Size = 0;
  }
  auto *VariableName = const_cast<CHAR16 *>(Name);
  auto *VendorGuid = const_cast<EFI_GUID *>(Guid);
  UINTN DataSize = 0;
  EFI_STATUS Status = gRT->GetVariable(VariableName, VendorGuid, nullptr, &DataSize, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return Status;
  }
  // Zeroed bytes after the data end it as text of either width, even when its writer left out the terminator
  // or gave it an odd size: callers read names, languages and paths out of outside variables.
  constexpr UINTN kTerminatorRoom = sizeof(CHAR16) + 1;
  *Value = PoolAllocZero(DataSize + kTerminatorRoom);
  ASSERT_NOT_NULL(*Value);
  if (*Value == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = gRT->GetVariable(VariableName, VendorGuid, nullptr, &DataSize, *Value);
  if (EFI_ERROR(Status)) {
    PoolFree(*Value);
    *Value = nullptr;
  }
  if (Size != nullptr) {
    *Size = DataSize;
  }
  return Status;
}

EFI_GUID *EFIAPI GetFvFileNameFromNode(IN CONST EFI_DEVICE_PATH_PROTOCOL *FvDevicePathNode) {
  ASSERT_NOT_NULL(FvDevicePathNode);
  // A node too short to hold the GUID is not a firmware-file node: its caller would read past it.
  if (DevicePathType(FvDevicePathNode) != MEDIA_DEVICE_PATH ||
      DevicePathSubType(FvDevicePathNode) != MEDIA_PIWG_FW_FILE_DP ||
      DevicePathNodeSize(FvDevicePathNode) < sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH)) {
    return nullptr;
  }
  // The node is packed, so the GUID may be unaligned: callers compare it byte-wise (GuidEquals).
  auto *Node = reinterpret_cast<UINT8 *>(const_cast<EFI_DEVICE_PATH_PROTOCOL *>(FvDevicePathNode));
  return reinterpret_cast<EFI_GUID *>(Node + OFFSET_OF(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH, FvFileName));
}

EFI_EVENT EFIAPI CreateProtocolNotifyEvent(IN EFI_GUID *ProtocolGuid, IN EFI_EVENT_NOTIFY NotifyFunction,
                                           IN VOID *NotifyContext OPTIONAL, OUT VOID **Registration) {
  ASSERT_NOT_NULL(ProtocolGuid);
  ASSERT_NOT_NULL(NotifyFunction);
  ASSERT_NOT_NULL(Registration);
  EFI_EVENT Event = nullptr;
  EFI_STATUS Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NotifyFunction, NotifyContext, &Event);
  ASSERT_EFI_ERROR(Status);
  Status = gBS->RegisterProtocolNotify(ProtocolGuid, Event, Registration);
  ASSERT_EFI_ERROR(Status);
  gBS->SignalEvent(Event);
  return Event;
}

EFI_STATUS EFIAPI ReadGlobalVariableToPool(IN CONST CHAR16 *Name, OUT VOID **Value, OUT UINTN *Size OPTIONAL) {
  return ReadVariableToPool(Name, &gEfiGlobalVariableGuid, Value, Size);
}

VOID EFIAPI EmptyEventNotify(IN EFI_EVENT, IN VOID *) {}
