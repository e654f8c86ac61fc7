// The driver: on each controller with TCP4 whose settings are enabled, a logged-in session and a child
// with the extended SCSI pass-thru. Start reads every setting before it takes the controller, so a
// controller configured later is started by the next connect.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/LoadedImage.h>

#include "IScsiConfigForm.h"
#include "IScsiDhcp.h"
#include "IScsiDriver.h"
#include "IScsiIbft.h"
#include "IScsiNames.h"

// Binds iSCSI sessions to network controllers as a UEFI driver. The entry point installs the
// driver binding, the initiator name protocol and the configuration form; the firmware then calls
// Supported and Start for a controller, and Start reads the settings, runs DHCP if asked, and has
// Publish log in and install the pass-thru child. State is kept in one ISCSI_CONTROLLER_DATA per
// controller, found again through the tag installed on the controller's handle. Teardown goes
// through Withdraw and then Release, in that order, because the installed protocols point into the
// record. The boot table is rebuilt after a successful Start and after the Stop that releases a
// record.
EFI_STATUS EFIAPI IscsiDriverEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

// EFI_MAC_ADDRESS holds up to 32 bytes; three characters for each make 96, and 5 more bring the
// buffer to 101.
constexpr UINTN kMacTextSize = 32 * 3 + 5;

// Reads a controller's record of exactly Size bytes. The variable is named after the MAC address
// and VLAN, so settings follow the network card rather than the handle, and Guid selects which
// record is meant.
EFI_STATUS ReadVariable(EFI_HANDLE Controller, EFI_GUID *Guid, VOID *Buffer, UINTN Size) {
  EFI_MAC_ADDRESS Mac{};
  UINTN MacSize = 0;
  CHAR16 Name[kMacTextSize];
  EFI_STATUS Status = NetGetHandleMacAddress(Controller, &Mac, &MacSize);
  if (!EFI_ERROR(Status)) {
    Status = IscsiMacText(Mac.Addr, MacSize, NetGetHandleVlanId(Controller), Name, kMacTextSize);
  }
  UINTN Read = Size;
  if (!EFI_ERROR(Status)) {
    Status = gRT->GetVariable(Name, Guid, nullptr, &Read, Buffer);
  }
  // GetVariable itself refuses a variable larger than the buffer; this catches a shorter one,
  // which would leave the end of the structure unset.
  return !EFI_ERROR(Status) && Read != Size ? EFI_VOLUME_CORRUPTED : Status;
}

// The name, the session settings and the CHAP record; EFI_ABORTED when the controller is not enabled.
EFI_STATUS ReadSettings(EFI_HANDLE Controller, ISCSI_SESSION *Session) {
  UINTN NameSize = sizeof(Session->InitiatorName);
  EFI_STATUS Status = gIscsiInitiatorName.Get(&gIscsiInitiatorName, &NameSize, Session->InitiatorName);
  // The size is tested for 0 before it is used as an index. The name must end in NUL because later
  // code handles it as a string.
  if (EFI_ERROR(Status) || NameSize == 0 || Session->InitiatorName[NameSize - 1] != '\0') {
    DEBUG_MSG(DebugLevelError, "Scsiwire: no initiator name: %r\n", Status);
    return EFI_ERROR(Status) ? Status : EFI_VOLUME_CORRUPTED;
  }
  Status = ReadVariable(Controller, &gEfiIScsiInitiatorNameProtocolGuid, &Session->Config, sizeof(Session->Config));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Session->Config.Enabled == 0) {
    return EFI_ABORTED;
  }
  // The variable's bytes may fill the field to its end, so the string is terminated here before
  // anything measures it.
  Session->Config.TargetName[sizeof(Session->Config.TargetName) - 1] = '\0';
  Status = ReadVariable(Controller, &gIscsiChapConfigGuid, &Session->Chap, sizeof(Session->Chap));
  // Only a missing record means no CHAP. Any other failure, such as a record of the wrong size, is
  // returned, so that a controller with CHAP set up is not logged in without it.
  if (Status == EFI_NOT_FOUND) {
    ZeroMem(&Session->Chap, sizeof(Session->Chap));  // no CHAP record: no CHAP
    Status = EFI_SUCCESS;
  }
  return Status;
}

// The connection's device path with the local port cleared, for the pass-thru child; a node of the long form
// also names the gateway and mask the session was set up with.
EFI_DEVICE_PATH_PROTOCOL *ChildPath(ISCSI_SESSION *Session) {
  // A copy, since the original belongs to the TCP handle and is changed below. The caller owns it.
  // When it is NULL the loop does not run and Publish reports EFI_OUT_OF_RESOURCES.
  EFI_DEVICE_PATH_PROTOCOL *Path = DuplicateDevicePath(GetHandleDevicePath(Session->Connection.TcpHandle));
  for (EFI_DEVICE_PATH_PROTOCOL *Node = Path; Node != nullptr && !IsDevicePathEnd(Node);
       Node = DevicePathNextNode(Node)) {
    // The IPv4 node comes in a short form of 19 bytes, ending with StaticIpAddress, and a long one
    // of 27 with gateway and mask. Anything below 19 has no room for the flag written here.
    if (DevicePathType(Node) == MESSAGING_DEVICE_PATH && DevicePathSubType(Node) == MSG_IPv4_DP &&
        DevicePathNodeSize(Node) >= OFFSET_OF(IPv4_DEVICE_PATH, StaticIpAddress) + 1) {
      auto *Ip = reinterpret_cast<IPv4_DEVICE_PATH *>(Node);
      // The local port can change from one connection to the next; with 0 the path stays the same
      // for the same target.
      Ip->LocalPort = 0;
      Ip->StaticIpAddress = Session->Config.InitiatorFromDhcp == 0;
      // In the short form these two fields would fall on the next node and corrupt the path.
      if (DevicePathNodeSize(Node) == sizeof(IPv4_DEVICE_PATH)) {
        Ip->GatewayIpAddress = Session->Config.Gateway;
        Ip->SubnetMask = Session->Config.SubnetMask;
      }
      break;
    }
  }
  return Path;
}

// Frees the record and all it holds. Call it only after Withdraw returned TRUE, because the
// pass-thru protocol and the device path it frees must no longer be installed. It also serves a
// Start that failed halfway: what was not reached is still NULL, and the result of removing a tag
// that was not installed is ignored.
VOID Release(ISCSI_CONTROLLER_DATA *Data) {
  gBS->UninstallMultipleProtocolInterfaces(Data->Controller, &gIscsiPrivateGuid, &Data->PrivateTag, nullptr);
  // The event's context is the record, so it is closed before the record goes. It is NULL when it
  // was not created or has already fired.
  if (Data->ExitBootServicesEvent != nullptr) {
    gBS->CloseEvent(Data->ExitBootServicesEvent);
  }
  // The session runs over the TCP child and therefore ends before the child is closed and
  // destroyed.
  IscsiAbortSession(&Data->Session);
  if (Data->TcpChild != nullptr) {
    gBS->CloseProtocol(Data->TcpChild, &gEfiTcp4ProtocolGuid, Data->Image, Data->Controller);
    NetDestroyServiceChild(Data->Controller, Data->Image, &gEfiTcp4ServiceBindingProtocolGuid, Data->TcpChild);
  }
  if (Data->DevicePath != nullptr) {
    PoolFree(Data->DevicePath);
  }
  // Clears the CHAP secrets before the memory goes back to the pool.
  ZeroMem(&Data->Session.Chap, sizeof(Data->Session.Chap));
  PoolFree(Data);
}

// Ends the session when the operating system takes over. The event closes itself and is set to
// NULL so that a later Release does not close it again; the record and its protocols stay.
VOID EFIAPI OnExitBootServices(EFI_EVENT, VOID *Context) {
  auto *Data = static_cast<ISCSI_CONTROLLER_DATA *>(Context);
  gBS->CloseEvent(Data->ExitBootServicesEvent);
  Data->ExitBootServicesEvent = nullptr;
  IscsiAbortSession(&Data->Session);
}

// Looks only at protocols, not at settings, so an unconfigured controller is accepted here and
// turned down by Start. The test opens leave nothing to close.
EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  if (!EFI_ERROR(gBS->OpenProtocol(Controller, &gIscsiPrivateGuid, nullptr, This->DriverBindingHandle, Controller,
                                   EFI_OPEN_PROTOCOL_TEST_PROTOCOL))) {
    return EFI_ALREADY_STARTED;
  }
  return gBS->OpenProtocol(Controller, &gEfiTcp4ServiceBindingProtocolGuid, nullptr, This->DriverBindingHandle,
                           Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
}

// Builds the session and its child step by step and returns at the first failure without undoing
// anything. Start then calls Withdraw and Release, which tell from the record's fields how far it
// got.
EFI_STATUS Publish(ISCSI_CONTROLLER_DATA *Data) {
  EFI_TCP4_PROTOCOL *Tcp = nullptr;
  EFI_STATUS Status =
      NetCreateServiceChild(Data->Controller, Data->Image, &gEfiTcp4ServiceBindingProtocolGuid, &Data->TcpChild);
  if (!EFI_ERROR(Status)) {
    // Opening by driver marks the TCP child as held by this image, the mark DisconnectSessions
    // looks for.
    Status = gBS->OpenProtocol(Data->TcpChild, &gEfiTcp4ProtocolGuid, reinterpret_cast<VOID **>(&Tcp), Data->Image,
                               Data->Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  }
  if (!EFI_ERROR(Status)) {
    Status = IscsiLoginSession(&Data->Session);
  }
  if (Status == EFI_MEDIA_CHANGED) {  // one redirection is followed, so two targets cannot keep us going
    Status = IscsiLoginSession(&Data->Session);
  }
  // EFI_MEDIA_CHANGED is an error code too, so a second redirection ends here.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Data->DevicePath = ChildPath(&Data->Session);
  if (Data->DevicePath == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Each controller gets its own copy of the template, whose Mode must point to the record's own
  // mode. The mode is adapter ID 2, a physical and logical adapter, and buffers aligned to 4
  // bytes.
  Data->PassThru = gIscsiPassThruTemplate;
  Data->PassThruMode = {2, EFI_EXT_SCSI_PASS_THRU_ATTRIBUTES_PHYSICAL | EFI_EXT_SCSI_PASS_THRU_ATTRIBUTES_LOGICAL, 4};
  Data->PassThru.Mode = &Data->PassThruMode;
  // PassThruHandle is NULL at this point, so a new handle is created; from here on Withdraw has
  // something to remove.
  Status =
      gBS->InstallMultipleProtocolInterfaces(&Data->PassThruHandle, &gEfiExtScsiPassThruProtocolGuid, &Data->PassThru,
                                             &gEfiDevicePathProtocolGuid, Data->DevicePath, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Records the pass-thru handle as a child of the TCP handle, so that the firmware passes it to
  // Stop as a child when disconnecting.
  Status = gBS->OpenProtocol(Data->TcpChild, &gEfiTcp4ProtocolGuid, reinterpret_cast<VOID **>(&Tcp), Data->Image,
                             Data->PassThruHandle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (!EFI_ERROR(Status)) {
    // The tag makes Supported answer EFI_ALREADY_STARTED and lets Stop and the boot table find the
    // record, so it follows the login and the child's installation.
    Status = gBS->InstallMultipleProtocolInterfaces(&Data->Controller, &gIscsiPrivateGuid, &Data->PrivateTag, nullptr);
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnExitBootServices, Data,
                                &gEfiEventExitBootServicesGuid, &Data->ExitBootServicesEvent);
  }
  return Status;
}

// Takes back what Publish installed; FALSE when a protocol could not be removed (the record must stay).
BOOLEAN Withdraw(ISCSI_CONTROLLER_DATA *Data) {
  // NULL when Publish did not get that far or the child is already gone, which makes a second call
  // harmless. Stop relies on it, being called once with children and again without.
  if (Data->PassThruHandle != nullptr) {
    gBS->CloseProtocol(Data->TcpChild, &gEfiTcp4ProtocolGuid, Data->Image, Data->PassThruHandle);
    if (EFI_ERROR(gBS->UninstallMultipleProtocolInterfaces(Data->PassThruHandle, &gEfiExtScsiPassThruProtocolGuid,
                                                           &Data->PassThru, &gEfiDevicePathProtocolGuid,
                                                           Data->DevicePath, nullptr))) {
      // Something still uses the child. Its protocols point to PassThru and DevicePath, so the
      // caller must not free the record.
      return FALSE;
    }
    Data->PassThruHandle = nullptr;
  }
  return TRUE;
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  // Zeroed memory is what the teardown counts on: NULL handles and pointers mean nothing to undo.
  auto *Data = static_cast<ISCSI_CONTROLLER_DATA *>(PoolAllocZero(sizeof(ISCSI_CONTROLLER_DATA)));
  if (Data == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Data->Signature = ISCSI_CONTROLLER_SIGNATURE;
  Data->Image = This->DriverBindingHandle;
  Data->Controller = Controller;
  Data->Session.Connection.Controller = Controller;
  Data->Session.Connection.Image = Data->Image;
  // The form lists the controller whether or not it is configured yet, so that it can be.
  EFI_STATUS Status = IscsiRefreshPortList(Controller, TRUE);
  // Only reported: a controller missing from the form can still be started from its stored
  // settings.
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: the form cannot list the controller: %r\n", Status);
  }
  Status = ReadSettings(Controller, &Data->Session);
  // The lease overwrites the addresses in the session's copy, not in the stored variable.
  if (!EFI_ERROR(Status) && Data->Session.Config.InitiatorFromDhcp != 0) {
    Status = IscsiDhcpExchange(&Data->Session);
  }
  if (!EFI_ERROR(Status)) {
    Status = Publish(Data);
  }
  if (EFI_ERROR(Status)) {
    // If the child cannot be withdrawn, the record is left allocated on purpose, as installed
    // protocols still point into it.
    if (Withdraw(Data)) {
      Release(Data);
    }
    return Status;
  }
  IscsiPublishIbft();
  return EFI_SUCCESS;
}

// Controller is the TCP child the driver holds (or its network controller). With children, the pass-thru
// child goes first; then the session and the rest.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN Count, EFI_HANDLE *) {
  // The tag sits on the network controller, so a TCP child is first traced back to it; when that
  // finds nothing, Controller is taken to be the network controller itself.
  EFI_HANDLE Nic = NetFindNicHandle(Controller, &gEfiTcp4ProtocolGuid);
  UINTN *Tag = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Nic != nullptr ? Nic : Controller, &gIscsiPrivateGuid,
                                  reinterpret_cast<VOID **>(&Tag), This->DriverBindingHandle, Controller,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_DEVICE_ERROR;
  }
  ISCSI_CONTROLLER_DATA *Data = IscsiDataFromTag(Tag);
  if (!Withdraw(Data)) {
    return EFI_DEVICE_ERROR;
  }
  // With children only the pass-thru child is removed, and the firmware calls again with a count
  // of 0 for the rest. The port list needs Data->Controller and so precedes Release; the boot
  // table follows it, once the tag is gone, or it would still describe this controller.
  if (Count == 0) {
    IscsiRefreshPortList(Data->Controller, FALSE);
    Release(Data);
    IscsiPublishIbft();
  }
  return EFI_SUCCESS;
}

// Version 0x0a; the two handles are filled in by the entry point before the binding is installed.
constinit EFI_DRIVER_BINDING_PROTOCOL gBinding = {Supported, Start, Stop, 0x0a, nullptr, nullptr};

// Only the TCP children this driver holds are disconnected: a handle whose TCP4 it cannot open because it has
// it open already. Some firmware calls Stop for any handle it is asked to disconnect, managed or not.
EFI_STATUS DisconnectSessions(EFI_HANDLE Image) {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  EFI_STATUS Status = gBS->LocateHandleBuffer(ByProtocol, &gEfiTcp4ProtocolGuid, nullptr, &Count, &Handles);
  if (Status == EFI_NOT_FOUND) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Stops at the first handle that cannot be disconnected, and that status makes Unload refuse.
  for (UINTN Index = 0; Index < Count && !EFI_ERROR(Status); Index++) {
    EFI_HANDLE Nic = NetFindNicHandle(Handles[Index], &gEfiTcp4ProtocolGuid);
    VOID *Tcp = nullptr;
    if (Nic == nullptr) {
      continue;
    }
    // The open is a probe with the agent and controller Publish uses. EFI_ALREADY_STARTED means
    // this driver holds the child; success means nobody does, so it is closed at once; a child
    // held by another driver gives a different error and is left alone.
    const EFI_STATUS Open =
        gBS->OpenProtocol(Handles[Index], &gEfiTcp4ProtocolGuid, &Tcp, Image, Nic, EFI_OPEN_PROTOCOL_BY_DRIVER);
    if (!EFI_ERROR(Open)) {
      gBS->CloseProtocol(Handles[Index], &gEfiTcp4ProtocolGuid, Image, Nic);
    } else if (Open == EFI_ALREADY_STARTED) {
      Status = gBS->DisconnectController(Handles[Index], Image, nullptr);
    }
  }
  gBS->FreePool(Handles);
  return Status;
}

EFI_STATUS EFIAPI Unload(EFI_HANDLE ImageHandle) {
  // Comes first, since after an unload the protocols of a remaining session would point into freed
  // code. On failure the image stays loaded with its binding and form intact.
  const EFI_STATUS Status = DisconnectSessions(ImageHandle);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  IscsiFormRemove();
  return gBS->UninstallMultipleProtocolInterfaces(ImageHandle, &gEfiDriverBindingProtocolGuid, &gBinding,
                                                  &gEfiIScsiInitiatorNameProtocolGuid, &gIscsiInitiatorName, nullptr);
}

}  // namespace

// Only the tag's address matters, not its value. With 8-byte pointers the tag lies 24 bytes into
// the record, so a tag at 0x1018 belongs to a record at 0x1000. The signature catches a pointer
// that is no such tag in builds with ASSERT.
ISCSI_CONTROLLER_DATA *IscsiDataFromTag(UINTN *Tag) {
  auto *Data = reinterpret_cast<ISCSI_CONTROLLER_DATA *>(reinterpret_cast<UINT8 *>(Tag) -
                                                         OFFSET_OF(ISCSI_CONTROLLER_DATA, PrivateTag));
  ASSERT(Data->Signature == ISCSI_CONTROLLER_SIGNATURE);
  return Data;
}

EFI_STATUS EFIAPI IscsiDriverEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  // The library constructors are called by hand, before the first use of gBS and gRT.
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  EFI_STATUS Status = UefiHiiServicesLibConstructor(ImageHandle, SystemTable);
  if (!EFI_ERROR(Status)) {
    Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image));
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VOID *Other = nullptr;
  // Must precede the installation below, or the driver would find its own protocol.
  if (!EFI_ERROR(gBS->LocateProtocol(&gEfiIScsiInitiatorNameProtocolGuid, nullptr, &Other))) {
    return EFI_ACCESS_DENIED;  // one iSCSI driver at a time
  }
  gBinding.ImageHandle = ImageHandle;
  gBinding.DriverBindingHandle = ImageHandle;
  Status = gBS->InstallMultipleProtocolInterfaces(&ImageHandle, &gEfiDriverBindingProtocolGuid, &gBinding,
                                                  &gEfiIScsiInitiatorNameProtocolGuid, &gIscsiInitiatorName, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = IscsiFormInstall();
  if (EFI_ERROR(Status)) {
    // Without the form the driver does not stay: both protocols are removed again, as they point
    // into an image about to be unloaded.
    gBS->UninstallMultipleProtocolInterfaces(ImageHandle, &gEfiDriverBindingProtocolGuid, &gBinding,
                                             &gEfiIScsiInitiatorNameProtocolGuid, &gIscsiInitiatorName, nullptr);
    return Status;
  }
  // Set last, once everything that Unload takes back is in place.
  Image->Unload = Unload;
  return EFI_SUCCESS;
}
