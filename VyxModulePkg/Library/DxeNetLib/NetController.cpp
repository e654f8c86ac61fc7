// A network controller's children on other drivers' service bindings, its identity (MAC address and
// VLAN id), and the unload handler of the network drivers.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/ComponentName.h>
#include <Protocol/ComponentName2.h>
#include <Protocol/DevicePath.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/ManagedNetwork.h>
#include <Protocol/ServiceBinding.h>

namespace {

// Opened with GET_PROTOCOL, which does not claim the interface for a driver, so the callers have
// no matching close to make.
EFI_STATUS OpenServiceBinding(EFI_HANDLE Controller, EFI_HANDLE Image, EFI_GUID *ServiceBindingGuid,
                              EFI_SERVICE_BINDING_PROTOCOL **Service) {
  return gBS->OpenProtocol(Controller, ServiceBindingGuid, reinterpret_cast<VOID **>(Service), Image, Controller,
                           EFI_OPEN_PROTOCOL_GET_PROTOCOL);
}

// The mode of the controller's managed network, read through a child made for the purpose.
EFI_STATUS ReadModeThroughManagedNetwork(EFI_HANDLE ServiceHandle, EFI_SIMPLE_NETWORK_MODE *Mode) {
  EFI_SERVICE_BINDING_PROTOCOL *Service = nullptr;
  EFI_STATUS Status =
      gBS->HandleProtocol(ServiceHandle, &gEfiManagedNetworkServiceBindingProtocolGuid, (VOID **)&Service);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A null handle asks CreateChild for a new handle to put the child on.
  EFI_HANDLE Child = nullptr;
  Status = Service->CreateChild(Service, &Child);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_MANAGED_NETWORK_PROTOCOL *Mnp = nullptr;
  Status = gBS->HandleProtocol(Child, &gEfiManagedNetworkProtocolGuid, (VOID **)&Mnp);
  if (!EFI_ERROR(Status)) {
    // An unconfigured child still reports the interface's mode.
    Status = Mnp->GetModeData(Mnp, nullptr, Mode);
    if (Status == EFI_NOT_STARTED) {
      Status = EFI_SUCCESS;
    }
  }
  // Reached whether or not the mode could be read, so the temporary child does not stay behind.
  // Mnp must not be used after this; the caller's Mode is a copy of its own.
  Service->DestroyChild(Service, Child);
  return Status;
}

CHAR16 HexDigit(UINTN Value) {
  return u"0123456789ABCDEF"[Value & 0xF];
}

}  // namespace

// A null handle in ChildHandle makes the service create a new one, while an existing handle gets
// the child's protocol added to it. If the service binding cannot be opened, ChildHandle is not
// touched.
EFI_STATUS EFIAPI NetCreateServiceChild(IN EFI_HANDLE Controller, IN EFI_HANDLE Image, IN EFI_GUID *ServiceBindingGuid,
                                        IN OUT EFI_HANDLE *ChildHandle) {
  ASSERT_NOT_NULL(ServiceBindingGuid);
  ASSERT_NOT_NULL(ChildHandle);
  EFI_SERVICE_BINDING_PROTOCOL *Service = nullptr;
  const EFI_STATUS Status = OpenServiceBinding(Controller, Image, ServiceBindingGuid, &Service);
  return EFI_ERROR(Status) ? Status : Service->CreateChild(Service, ChildHandle);
}

EFI_STATUS EFIAPI NetDestroyServiceChild(IN EFI_HANDLE Controller, IN EFI_HANDLE Image, IN EFI_GUID *ServiceBindingGuid,
                                         IN EFI_HANDLE ChildHandle) {
  ASSERT_NOT_NULL(ServiceBindingGuid);
  EFI_SERVICE_BINDING_PROTOCOL *Service = nullptr;
  const EFI_STATUS Status = OpenServiceBinding(Controller, Image, ServiceBindingGuid, &Service);
  return EFI_ERROR(Status) ? Status : Service->DestroyChild(Service, ChildHandle);
}

// Looks through the openers of the protocol on Controller and returns the controller handle of the
// first one that opened it BY_DRIVER. Null means that the query failed or that there was no such
// opener.
EFI_HANDLE EFIAPI NetFindNicHandle(IN EFI_HANDLE Controller, IN EFI_GUID *ProtocolGuid) {
  ASSERT_NOT_NULL(ProtocolGuid);
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Entries = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->OpenProtocolInformation(Controller, ProtocolGuid, &Entries, &Count))) {
    return nullptr;
  }
  EFI_HANDLE Nic = nullptr;
  for (UINTN Index = 0; Index < Count; Index++) {
    if ((Entries[Index].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0) {
      Nic = Entries[Index].ControllerHandle;
      break;
    }
  }
  // OpenProtocolInformation allocates the list, and freeing it is the caller's duty.
  gBS->FreePool(Entries);
  return Nic;
}

// Walks the device path and returns the ID from its first VLAN node. The result is 0 when the
// handle has no device path or the path has no such node, so 0 serves as "no VLAN".
UINT16 EFIAPI NetGetHandleVlanId(IN EFI_HANDLE Handle) {
  const EFI_DEVICE_PATH_PROTOCOL *Node = GetHandleDevicePath(Handle);
  for (; Node != nullptr && !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    // The size is checked before the ID is read, so a node too short to hold the field is passed
    // over. Nodes are packed without padding, hence the unaligned read.
    if (DevicePathType(Node) == MESSAGING_DEVICE_PATH && DevicePathSubType(Node) == MSG_VLAN_DP &&
        DevicePathNodeSize(Node) >= sizeof(VLAN_DEVICE_PATH)) {
      return UnalignedRead16(reinterpret_cast<const UINT8 *>(Node) + OFFSET_OF(VLAN_DEVICE_PATH, VlanId));
    }
  }
  return 0;
}

EFI_STATUS EFIAPI NetGetHandleMacAddress(IN EFI_HANDLE ServiceHandle, OUT EFI_MAC_ADDRESS *MacAddress,
                                         OUT UINTN *AddressSize) {
  ASSERT_NOT_NULL(MacAddress);
  ASSERT_NOT_NULL(AddressSize);
  EFI_SIMPLE_NETWORK_PROTOCOL *Snp = nullptr;
  EFI_SIMPLE_NETWORK_MODE Mode{};
  // An SNP interface already holds the mode, so it is copied straight from there. Only without one
  // is the costlier way through a temporary managed network child taken.
  if (NetFindSnpHandle(ServiceHandle, &Snp) != nullptr) {
    Mode = *Snp->Mode;
  } else {
    const EFI_STATUS Status = ReadModeThroughManagedNetwork(ServiceHandle, &Mode);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  // The reported size is capped at what the address structure can hold, so the copy stays within
  // both buffers. Bytes of MacAddress past AddressSize are not written.
  const UINTN Size = Mode.HwAddressSize < sizeof(EFI_MAC_ADDRESS) ? Mode.HwAddressSize : sizeof(EFI_MAC_ADDRESS);
  *AddressSize = Size;
  CopyMem(MacAddress->Addr, Mode.CurrentAddress.Addr, Size);
  return EFI_SUCCESS;
}

// Writes the address as hex digits without separators, followed by a backslash and four digits if
// there is a VLAN ID. Address 00-11-22-33-44-55 on VLAN 10 gives 001122334455\000A. The text is
// allocated from the pool and becomes the caller's; on failure MacString is null.
EFI_STATUS EFIAPI NetGetMacString(IN EFI_HANDLE ServiceHandle, OUT CHAR16 **MacString) {
  ASSERT_NOT_NULL(MacString);
  *MacString = nullptr;
  EFI_MAC_ADDRESS Mac{};
  UINTN Size = 0;
  const EFI_STATUS Status = NetGetHandleMacAddress(ServiceHandle, &Mac, &Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Two digits for each byte, plus six more characters: the backslash, four VLAN digits and the
  // terminator. A 6-byte address takes 18.
  auto *Text = static_cast<CHAR16 *>(PoolAlloc((2 * Size + 6) * sizeof(CHAR16)));
  if (Text == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16 *Cursor = Text;
  for (UINTN Index = 0; Index < Size; Index++) {
    *Cursor++ = HexDigit(Mac.Addr[Index] >> 4);
    *Cursor++ = HexDigit(Mac.Addr[Index]);
  }
  const UINT16 VlanId = NetGetHandleVlanId(ServiceHandle);
  if (VlanId != 0) {
    *Cursor++ = u'\\';
    // Shifts of 12, 8, 4 and 0 give the digits from the highest down; HexDigit keeps only the low
    // four bits of what it is passed.
    for (int Shift = 12; Shift >= 0; Shift -= 4) {
      *Cursor++ = HexDigit(VlanId >> Shift);
    }
  }
  *Cursor = u'\0';
  *MacString = Text;
  return EFI_SUCCESS;
}

// Takes the image's driver bindings off the system one at a time: first disconnects the driver
// from every controller, then uninstalls the binding and its name protocols. The first error ends
// the loop and is returned, and bindings removed before it stay removed.
EFI_STATUS EFIAPI NetDefaultUnload(IN EFI_HANDLE ImageHandle) {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  EFI_STATUS Status = gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A binding that cannot be let go of keeps the image loaded: unloading it would leave the
  // firmware calling into freed code.
  Status = EFI_SUCCESS;
  for (UINTN Index = 0; Index < Count && !EFI_ERROR(Status); Index++) {
    EFI_DRIVER_BINDING_PROTOCOL *Binding = nullptr;
    // The list is a snapshot, and disconnecting can remove handles that are still in it. The
    // lookup then fails and the entry is skipped, as are the bindings of other images.
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiDriverBindingProtocolGuid, (VOID **)&Binding)) ||
        Binding->ImageHandle != ImageHandle) {
      continue;
    }
    // The snapshot does not tell which controllers the driver manages, so each handle is tried.
    // The null child handle asks for all children to be let go as well.
    for (UINTN Controller = 0; Controller < Count && !EFI_ERROR(Status); Controller++) {
      Status = gBS->DisconnectController(Handles[Controller], Binding->DriverBindingHandle, nullptr);
      if (Status == EFI_NOT_FOUND || Status == EFI_INVALID_PARAMETER) {
        Status = EFI_SUCCESS;  // a handle gone meanwhile, or one this driver never managed
      }
    }
    if (EFI_ERROR(Status)) {
      break;
    }
    // Comes after the disconnects, because DisconnectController needs the binding to still be on
    // its handle to reach the driver's Stop.
    Status = gBS->UninstallProtocolInterface(Binding->DriverBindingHandle, &gEfiDriverBindingProtocolGuid, Binding);
    VOID *Name = nullptr;
    if (!EFI_ERROR(Status) && !EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiComponentNameProtocolGuid, &Name))) {
      gBS->UninstallProtocolInterface(Binding->DriverBindingHandle, &gEfiComponentNameProtocolGuid, Name);
    }
    if (!EFI_ERROR(Status) && !EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiComponentName2ProtocolGuid, &Name))) {
      gBS->UninstallProtocolInterface(Binding->DriverBindingHandle, &gEfiComponentName2ProtocolGuid, Name);
    }
  }
  gBS->FreePool(Handles);
  return Status;
}
