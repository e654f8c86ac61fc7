// The services of a card, one per VLAN, each with its service binding: children are made and destroyed here.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "MnpImpl.h"
#include "ServiceDriver.h"

namespace {

// Makes and removes the per-VLAN services of a card and the children behind each service's
// binding. MnpAddService publishes a binding from whose address CreateChild and DestroyChild find
// their service; a child then stays on that service's Children list until MnpDestroyInstance takes
// it off. Records are linked only after their protocols are installed, and freed only after these
// are uninstalled; if an uninstall fails, a parent link closed for it is opened again. Children
// are linked and unlinked at TPL_CALLBACK, the level at which polling delivers frames.
EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle);
EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle);

// The parent link that shows a handle of ours under the card, and lets the card's Stop see it.
EFI_STATUS OpenCardForChild(MNP_DEVICE *Device, EFI_HANDLE Child) {
  // The interface pointer is not used: the open is made for the child record it leaves.
  // CloseCardForChild must name the same agent and child to remove that record.
  VOID *Snp = nullptr;
  return gBS->OpenProtocol(Device->Controller, &gEfiSimpleNetworkProtocolGuid, &Snp, Device->ImageHandle, Child,
                           EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
}

VOID CloseCardForChild(MNP_DEVICE *Device, EFI_HANDLE Child) {
  gBS->CloseProtocol(Device->Controller, &gEfiSimpleNetworkProtocolGuid, Device->ImageHandle, Child);
}

EFI_DEVICE_PATH_PROTOCOL *VlanPath(MNP_DEVICE *Device, UINT16 VlanId) {
  // A device path node stores its length as two bytes, low first; this node is short enough for
  // the high one to be 0.
  VLAN_DEVICE_PATH Node = {{MESSAGING_DEVICE_PATH, MSG_VLAN_DP, {sizeof(VLAN_DEVICE_PATH), 0}}, VlanId};
  // AppendDeviceNode allocates a new path, which the caller must free; null means there was no
  // memory.
  return AppendDeviceNode(Device->DevicePath, &Node.Header);
}

EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle) {
  if (This == nullptr || ChildHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_SERVICE *Service = MNP_SERVICE_FROM_BINDING(This);
  auto *Instance = static_cast<MNP_INSTANCE *>(PoolAllocZero(sizeof(MNP_INSTANCE)));
  if (Instance == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Instance->Signature = MNP_INSTANCE_SIGNATURE;
  Instance->Service = Service;
  InitListHead(&Instance->Groups);
  InitListHead(&Instance->Queued);
  InitListHead(&Instance->Outstanding);
  MnpInitializeProtocol(&Instance->Protocol);
  // A null *ChildHandle makes the firmware create a handle; otherwise the protocol is added to the
  // handle given. The final handle is therefore read back afterwards.
  EFI_STATUS Status = gBS->InstallMultipleProtocolInterfaces(ChildHandle, &gEfiManagedNetworkProtocolGuid,
                                                             &Instance->Protocol, nullptr);
  if (EFI_ERROR(Status)) {
    PoolFree(Instance);
    return Status;
  }
  Instance->Handle = *ChildHandle;
  Status = OpenCardForChild(Service->Device, Instance->Handle);
  if (EFI_ERROR(Status)) {
    gBS->UninstallMultipleProtocolInterfaces(Instance->Handle, &gEfiManagedNetworkProtocolGuid, &Instance->Protocol,
                                             nullptr);
    PoolFree(Instance);
    return Status;
  }
  // The child is linked last, when nothing can fail any more, so error paths never have to unlink
  // it.
  TplGuard Guard(TPL_CALLBACK);
  InsertEntryAtTail(&Service->Children, &Instance->Link);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle) {
  if (This == nullptr || ChildHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_SERVICE *Service = MNP_SERVICE_FROM_BINDING(This);
  EFI_MANAGED_NETWORK_PROTOCOL *Protocol = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(ChildHandle, &gEfiManagedNetworkProtocolGuid, reinterpret_cast<VOID **>(&Protocol),
                                  Service->Device->ImageHandle, ChildHandle, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_UNSUPPORTED;
  }
  MNP_INSTANCE *Instance = MNP_INSTANCE_FROM_PROTOCOL(Protocol);
  // A child of another VLAN on the same card carries the same protocol, so the service pointer
  // tells whether it belongs to this binding.
  if (Instance->Service != Service) {
    return EFI_INVALID_PARAMETER;
  }
  return MnpDestroyInstance(Instance);
}

}  // namespace

// Removing the protocol stops the driver that holds it, which may destroy this child again from its Stop:
// that inner call finds the child already on its way and succeeds at once.
EFI_STATUS MnpDestroyInstance(IN MNP_INSTANCE *Instance) {
  if (Instance->Destroying) {
    return EFI_SUCCESS;
  }
  // Set before the uninstall, which can lead back into this function; Wants also refuses frames
  // for the child from now on.
  Instance->Destroying = TRUE;
  MNP_DEVICE *Device = Instance->Service->Device;
  CloseCardForChild(Device, Instance->Handle);
  EFI_STATUS Status = gBS->UninstallMultipleProtocolInterfaces(Instance->Handle, &gEfiManagedNetworkProtocolGuid,
                                                               &Instance->Protocol, nullptr);
  if (EFI_ERROR(Status)) {
    // The child lives on after a failed uninstall, so its parent link is restored and it may take
    // frames again.
    OpenCardForChild(Device, Instance->Handle);
    Instance->Destroying = FALSE;
    return Status;
  }
  {
    TplGuard Guard(TPL_CALLBACK);
    MnpResetInstance(Instance);
    // Frames the child never gave back go with it.
    FOR_EACH_LINK_SAFE(Link, Next, &Instance->Outstanding) {
      MnpFreeDelivery(RecordOf<MNP_DELIVERY>(Link));
    }
    RemoveListEntry(&Instance->Link);
  }
  // Runs once the child is off the list, so its groups and settings no longer count.
  MnpUpdateFilters(Device);
  PoolFree(Instance);
  return EFI_SUCCESS;
}

// VLAN ID 0 finds the service on the card's own handle; null means no service has the ID.
MNP_SERVICE *MnpFindService(IN MNP_DEVICE *Device, IN UINT16 VlanId) {
  FOR_EACH_LINK_SAFE(Link, Next, &Device->Services) {
    MNP_SERVICE *Service = RecordOf<MNP_SERVICE>(Link);
    if (Service->VlanId == VlanId) {
      return Service;
    }
  }
  return nullptr;
}

EFI_STATUS MnpAddService(IN MNP_DEVICE *Device, IN UINT16 VlanId, IN UINT8 Priority, OUT MNP_SERVICE **Service) {
  auto *Record = static_cast<MNP_SERVICE *>(PoolAllocZero(sizeof(MNP_SERVICE)));
  if (Record == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Record->Signature = MNP_SERVICE_SIGNATURE;
  Record->Device = Device;
  Record->ServiceBinding = {CreateChild, DestroyChild};
  Record->VlanId = VlanId;
  Record->Priority = Priority;
  InitListHead(&Record->Children);
  EFI_STATUS Status;
  // The card's own service sits on the controller handle and gets no path or parent link. For
  // other IDs Handle starts out null, so the install creates a new handle carrying both path and
  // binding.
  if (VlanId == 0) {
    Record->Handle = Device->Controller;
    Status = gBS->InstallMultipleProtocolInterfaces(&Record->Handle, &gEfiManagedNetworkServiceBindingProtocolGuid,
                                                    &Record->ServiceBinding, nullptr);
  } else {
    Record->DevicePath = VlanPath(Device, VlanId);
    Status = Record->DevicePath == nullptr
                 ? EFI_OUT_OF_RESOURCES
                 : gBS->InstallMultipleProtocolInterfaces(
                       &Record->Handle, &gEfiDevicePathProtocolGuid, Record->DevicePath,
                       &gEfiManagedNetworkServiceBindingProtocolGuid, &Record->ServiceBinding, nullptr);
    if (!EFI_ERROR(Status)) {
      Status = OpenCardForChild(Device, Record->Handle);
      if (EFI_ERROR(Status)) {
        // Status keeps the error of the open, which leads to the shared cleanup below.
        gBS->UninstallMultipleProtocolInterfaces(Record->Handle, &gEfiDevicePathProtocolGuid, Record->DevicePath,
                                                 &gEfiManagedNetworkServiceBindingProtocolGuid, &Record->ServiceBinding,
                                                 nullptr);
      }
    }
  }
  if (EFI_ERROR(Status)) {
    if (Record->DevicePath != nullptr) {
      PoolFree(Record->DevicePath);
    }
    PoolFree(Record);
    return Status;
  }
  InsertEntryAtTail(&Device->Services, &Record->Link);
  *Service = Record;
  return EFI_SUCCESS;
}

EFI_STATUS MnpRemoveService(IN MNP_SERVICE *Service) {
  // Children go first, because each one refers to its service while being destroyed. If one fails,
  // those before it stay destroyed and the service remains with the rest.
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Children) {
    EFI_STATUS Status = MnpDestroyInstance(RecordOf<MNP_INSTANCE>(Link));
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  MNP_DEVICE *Device = Service->Device;
  EFI_STATUS Status;
  if (Service->VlanId == 0) {
    Status = gBS->UninstallMultipleProtocolInterfaces(Service->Handle, &gEfiManagedNetworkServiceBindingProtocolGuid,
                                                      &Service->ServiceBinding, nullptr);
  } else {
    CloseCardForChild(Device, Service->Handle);
    Status = gBS->UninstallMultipleProtocolInterfaces(Service->Handle, &gEfiDevicePathProtocolGuid, Service->DevicePath,
                                                      &gEfiManagedNetworkServiceBindingProtocolGuid,
                                                      &Service->ServiceBinding, nullptr);
    if (EFI_ERROR(Status)) {
      OpenCardForChild(Device, Service->Handle);
    }
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  RemoveListEntry(&Service->Link);
  // Freed only after the uninstall, since the handle's device path protocol is this very memory.
  // The service for VLAN ID 0 has none.
  if (Service->DevicePath != nullptr) {
    PoolFree(Service->DevicePath);
  }
  PoolFree(Service);
  return EFI_SUCCESS;
}
