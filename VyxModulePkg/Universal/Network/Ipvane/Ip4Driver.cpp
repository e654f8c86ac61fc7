// The driver binding: one IPv4 service per controller with managed network and ARP, its timers, and
// the driver's entry point.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DpcLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/LoadedImage.h>

#include "Ip4Config2Form.h"
#include "Ip4IpSec.h"

namespace {

// SetTimer counts in units of 100 ns, so 10000000 is one second. Packet lives are stored as a
// number of these ticks; another period would stretch or shrink each timeout.
constexpr UINT64 kTickPeriod = 10000000;          // 1 s
constexpr UINT64 kReconfigCheckPeriod = 5000000;  // 500 ms

EFI_STATUS EFIAPI Ip4DriverBindingSupported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                            EFI_DEVICE_PATH_PROTOCOL *);
EFI_STATUS EFIAPI Ip4DriverBindingStart(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                        EFI_DEVICE_PATH_PROTOCOL *);
EFI_STATUS EFIAPI Ip4DriverBindingStop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                                       EFI_HANDLE *ChildHandleBuffer);

// The two null handles are filled in by Ip4DriverInit before the protocol is installed.
constinit EFI_DRIVER_BINDING_PROTOCOL gIp4DriverBinding = {
    Ip4DriverBindingSupported, Ip4DriverBindingStart, Ip4DriverBindingStop, 0x0A, nullptr, nullptr};

// The watch for IPsec, open until IPsec is found.
constinit EFI_EVENT mIpSecWatch = nullptr;

// IPsec is the platform's and may come at any time; once it is there, every datagram passes it.
VOID EFIAPI Ip4IpSecNotify(EFI_EVENT Event, VOID *) {
  // The event also fires once when it is created, so finding nothing is normal: the watch stays
  // open for the next installation and mIpSec stays null.
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiIpSec2ProtocolGuid, nullptr, (VOID **)&mIpSec))) {
    mIpSec = nullptr;
    return;
  }
  // The event closes itself here, and clearing mIpSecWatch keeps the unload from closing it a
  // second time. The flag is set after mIpSec already holds the protocol.
  gBS->CloseEvent(Event);
  mIpSecWatch = nullptr;
  mIpSec2Installed = TRUE;
}

// The network drivers' unload, and then the watch, which must not outlive the image: IPsec installed later
// would call into freed code.
EFI_STATUS EFIAPI Ip4DriverUnload(IN EFI_HANDLE ImageHandle) {
  const EFI_STATUS Status = NetDefaultUnload(ImageHandle);
  // After a failed unload the driver stays loaded and still needs the watch, so it is closed only
  // on success.
  if (!EFI_ERROR(Status) && mIpSecWatch != nullptr) {
    gBS->CloseEvent(mIpSecWatch);
    mIpSecWatch = nullptr;
  }
  return Status;
}

// One periodic event drives the ageing of the whole service: reassembly, queued packets, IGMP and
// configuration. The service is the event's context, so the event must be closed before the
// service is freed.
VOID EFIAPI Ip4TimerTicking(EFI_EVENT, VOID *Context) {
  auto *IpSb = static_cast<IP4_SERVICE_DATA *>(Context);
  Ip4ReassemblyTick(&IpSb->Assemble);
  Ip4PacketTimerTicking(IpSb);
  Ip4IgmpTicking(IpSb);
  Ip4Config2Tick(&IpSb->Ip4Config2Instance);
}

// Makes a child in steps: memory, the protocol on its handle, the open on the managed network
// child. A step that fails undoes the earlier ones. The child joins the Children list only at the
// end, so a walk over that list meets no half-made child.
EFI_STATUS EFIAPI Ip4ServiceBindingCreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle) {
  if (This == nullptr || ChildHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  IP4_SERVICE_DATA *IpSb = CR(This, IP4_SERVICE_DATA, ServiceBinding, IP4_SERVICE_SIGNATURE);
  auto *IpInstance = static_cast<IP4_PROTOCOL_INSTANCE *>(PoolAlloc(sizeof(IP4_PROTOCOL_INSTANCE)));
  if (IpInstance == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Ip4InitProtocol(IpSb, IpInstance);
  // With a null *ChildHandle the firmware creates a new handle and stores it there; otherwise the
  // protocol joins the given one. The handle can therefore be recorded only after this call.
  EFI_STATUS Status =
      gBS->InstallProtocolInterface(ChildHandle, &gEfiIp4ProtocolGuid, EFI_NATIVE_INTERFACE, &IpInstance->Ip4Proto);
  if (EFI_ERROR(Status)) {
    Ip4CleanProtocol(IpInstance);
    PoolFree(IpInstance);
    return Status;
  }
  IpInstance->Handle = *ChildHandle;
  VOID *Mnp = nullptr;
  // The open records the child as a user of the managed network child in the handle database; the
  // pointer it returns is not used. Destroying the child closes this same open.
  Status = gBS->OpenProtocol(IpSb->MnpChildHandle, &gEfiManagedNetworkProtocolGuid, &Mnp, IpSb->Image, *ChildHandle,
                             EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (EFI_ERROR(Status)) {
    gBS->UninstallProtocolInterface(*ChildHandle, &gEfiIp4ProtocolGuid, &IpInstance->Ip4Proto);
    Ip4CleanProtocol(IpInstance);
    PoolFree(IpInstance);
    return Status;
  }
  // The service's timers notify at TPL_CALLBACK, so raising to that level keeps them from walking
  // the list while it changes.
  const EFI_TPL OldTpl = gBS->RaiseTPL(TPL_CALLBACK);
  InsertEntryAtTail(&IpSb->Children, &IpInstance->Link);
  IpSb->NumChildren++;
  gBS->RestoreTPL(OldTpl);
  return EFI_SUCCESS;
}

// Takes a child apart from the outside in: its opens on the lower layers, its protocol, its inner
// state, its place in the list, its memory. If the uninstall or the cleaning fails, the child
// stays listed and InDestroy is cleared, so a destroy can be tried again.
EFI_STATUS EFIAPI Ip4ServiceBindingDestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle) {
  if (This == nullptr || ChildHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  IP4_SERVICE_DATA *IpSb = CR(This, IP4_SERVICE_DATA, ServiceBinding, IP4_SERVICE_SIGNATURE);
  EFI_IP4_PROTOCOL *Ip4 = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(ChildHandle, &gEfiIp4ProtocolGuid, (VOID **)&Ip4, IpSb->Image, ChildHandle,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_UNSUPPORTED;
  }
  IP4_PROTOCOL_INSTANCE *IpInstance = Ip4InstanceOf(Ip4);
  // The handle may carry the IPv4 protocol of another controller's service; such a child is not
  // this service's to destroy.
  if (IpInstance->Service != IpSb) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_TPL OldTpl = gBS->RaiseTPL(TPL_CALLBACK);
  // A destroy called again from a notification while the first one runs has nothing left to do.
  if (IpInstance->InDestroy) {
    gBS->RestoreTPL(OldTpl);
    return EFI_SUCCESS;
  }
  IpInstance->InDestroy = TRUE;
  gBS->CloseProtocol(IpSb->MnpChildHandle, &gEfiManagedNetworkProtocolGuid, IpSb->Image, ChildHandle);
  if (IpInstance->Interface != nullptr && IpInstance->Interface->Arp != nullptr) {
    gBS->CloseProtocol(IpInstance->Interface->ArpHandle, &gEfiArpProtocolGuid, IpSb->Image, ChildHandle);
  }
  // Uninstalling makes the firmware disconnect drivers that hold the protocol, and their stop code
  // may call back into this child. That runs at the caller's level, with InDestroy already set to
  // turn a nested destroy away.
  gBS->RestoreTPL(OldTpl);
  EFI_STATUS Status = gBS->UninstallProtocolInterface(ChildHandle, &gEfiIp4ProtocolGuid, &IpInstance->Ip4Proto);
  OldTpl = gBS->RaiseTPL(TPL_CALLBACK);
  if (EFI_ERROR(Status)) {
    IpInstance->InDestroy = FALSE;
    gBS->RestoreTPL(OldTpl);
    return Status;
  }
  Status = Ip4CleanProtocol(IpInstance);
  if (EFI_ERROR(Status)) {
    // The child lives on, so its protocol goes back on the handle. The caller gets
    // EFI_DEVICE_ERROR, whatever the cleaning returned.
    gBS->InstallProtocolInterface(&ChildHandle, &gEfiIp4ProtocolGuid, EFI_NATIVE_INTERFACE, &IpInstance->Ip4Proto);
    IpInstance->InDestroy = FALSE;
    gBS->RestoreTPL(OldTpl);
    return EFI_DEVICE_ERROR;
  }
  RemoveListEntry(&IpInstance->Link);
  IpSb->NumChildren--;
  gBS->RestoreTPL(OldTpl);
  // The child is out of the list by now, so the maps and the memory can go at the restored level
  // without a walk over the children reaching them.
  NetMapDestroy(&IpInstance->RxTokens);
  NetMapDestroy(&IpInstance->TxTokens);
  PoolFree(IpInstance);
  return EFI_SUCCESS;
}

VOID EFIAPI Ip4TimerReconfigChecking(EFI_EVENT, VOID *Context) {
  auto *IpSb = static_cast<IP4_SERVICE_DATA *>(Context);
  EFI_SIMPLE_NETWORK_MODE Mode{};
  const EFI_STATUS Status = IpSb->Mnp->GetModeData(IpSb->Mnp, nullptr, &Mode);
  // EFI_NOT_STARTED is let through to the media check. Any other error leaves MediaPresent as it
  // was, so a failed query is not mistaken for a lost link.
  if (EFI_ERROR(Status) && Status != EFI_NOT_STARTED) {
    return;
  }
  const BOOLEAN WasPresent = IpSb->MediaPresent;
  IpSb->MediaPresent = Mode.MediaPresent;
  // Only the change from absent to present configures anew. CreateService sets MediaPresent to
  // TRUE, so a link that is up from the start triggers nothing here. The deferred calls queued by
  // then are dispatched at once.
  if (!WasPresent && Mode.MediaPresent) {
    Ip4Config2Reconfigure(&IpSb->Ip4Config2Instance);
    DispatchQueuedDpcs();
  }
}

// The identification counter's first value, from the clock and the monotonic count.
UINT16 SeedIdentification() {
  EFI_TIME Time{};
  gRT->GetTime(&Time, nullptr);
  UINT64 Monotonic = 0;
  gBS->GetNextMonotonicCount(&Monotonic);
  // The clock fields are packed one byte each: 10:30:05 on the 7th gives 0x0A071E05, before the
  // nanoseconds and the shifted year are mixed in.
  UINT32 Seed = (UINT32(Time.Hour) << 24 | UINT32(Time.Day) << 16 | UINT32(Time.Minute) << 8 | Time.Second) ^
                Time.Nanosecond ^ (UINT32(Time.Year) << 7);
  Seed += UINT32(Monotonic);
  // One step of a linear congruential generator. The 64-bit product cannot wrap for a 32-bit seed,
  // so the modulus sees the whole value; the low 16 bits are kept.
  return UINT16(UINT32((UINT64(Seed) * 1103515245 + 12345) % 4294967295ULL));
}

// Undoes CreateService, even one that stopped half-way: the service's memory starts zeroed, so the
// null tests skip what was not made. The structure itself is left for the caller to free, and the
// protocols on the controller must be off first, since their interfaces lie inside it.
VOID CleanService(IP4_SERVICE_DATA *IpSb) {
  IpSb->State = IP4_SERVICE_DESTROY;
  EFI_EVENT *Timers[] = {&IpSb->Timer, &IpSb->ReconfigCheckTimer};
  // The timers go first because their notifications use the parts released below.
  for (EFI_EVENT *Timer : Timers) {
    if (*Timer != nullptr) {
      gBS->SetTimer(*Timer, TimerCancel, 0);
      gBS->CloseEvent(*Timer);
      *Timer = nullptr;
    }
  }
  if (IpSb->DefaultInterface != nullptr) {
    Ip4ReleaseInterface(IpSb->DefaultInterface, nullptr);
    IpSb->DefaultInterface = nullptr;
  }
  if (IpSb->DefaultRouteTable != nullptr) {
    Ip4ReleaseRouteTable(IpSb->DefaultRouteTable);
    IpSb->DefaultRouteTable = nullptr;
  }
  Ip4ClearReassembly(&IpSb->Assemble);
  Ip4CleanIgmp(IpSb);
  if (IpSb->MnpChildHandle != nullptr) {
    // The driver's open on the managed network child is closed before that child is destroyed, and
    // both before the handles are forgotten.
    if (IpSb->Mnp != nullptr) {
      gBS->CloseProtocol(IpSb->MnpChildHandle, &gEfiManagedNetworkProtocolGuid, IpSb->Image, IpSb->Controller);
      IpSb->Mnp = nullptr;
    }
    NetDestroyServiceChild(IpSb->Controller, IpSb->Image, &gEfiManagedNetworkServiceBindingProtocolGuid,
                           IpSb->MnpChildHandle);
    IpSb->MnpChildHandle = nullptr;
  }
  Ip4Config2FormUnload(&IpSb->Ip4Config2Instance);
  Ip4Config2CleanInstance(&IpSb->Ip4Config2Instance);
  if (IpSb->MacString != nullptr) {
    PoolFree(IpSb->MacString);
    IpSb->MacString = nullptr;
  }
}

// The stored configuration applied in its order; an item the service refuses is dropped rather than
// leaving the controller without IPv4 on every boot.
VOID ApplyStoredConfiguration(IP4_SERVICE_DATA *IpSb) {
  IP4_CONFIG2_INSTANCE *Instance = &IpSb->Ip4Config2Instance;
  EFI_IP4_CONFIG2_PROTOCOL *Config2 = &Instance->Ip4Config2;
  // The walk begins at the policy and so leaves out the interface information, which cannot be
  // set. The policy has to come first, because a manual address or gateway is accepted only under
  // the static policy. Items with an error status hold nothing stored and are skipped.
  for (UINT32 Type = Ip4Config2DataTypePolicy; Type < Ip4Config2DataTypeMaximum; Type++) {
    IP4_CONFIG2_DATA_ITEM *Item = &Instance->DataItem[Type];
    if (EFI_ERROR(Item->Status)) {
      continue;
    }
    if (Type == Ip4Config2DataTypePolicy) {
      UINT32 Policy = Instance->Policy;
      // Static takes the place of the stored policy before SetData is called, so a refusal leaves
      // static in force rather than a value that was not accepted.
      Instance->Policy = Ip4Config2PolicyStatic;
      if (EFI_ERROR(Config2->SetData(Config2, Ip4Config2DataTypePolicy, sizeof(Policy), &Policy))) {
        DEBUG_MSG(DebugLevelWarning, "Ip4: stored policy %d refused, static kept\n", Policy);
      }
      if (Instance->Policy == Ip4Config2PolicyDhcp) {
        return;  // the lease brings the rest
      }
      continue;
    }
    if (EFI_ERROR(Config2->SetData(Config2, EFI_IP4_CONFIG2_DATA_TYPE(Type), Item->DataSize, Item->Data))) {
      DEBUG_MSG(DebugLevelWarning, "Ip4: stored item %d refused and dropped\n", Type);
      // A refused item ends up like one that was not stored: no data, size 0, EFI_NOT_FOUND.
      if (Item->Data != nullptr) {
        PoolFree(Item->Data);
      }
      Item->Data = nullptr;
      Item->DataSize = 0;
      Item->Status = EFI_NOT_FOUND;
    }
  }
}

// Goes from the controller to its service by way of the configuration protocol, which is embedded
// in the service's instance. This works only while that protocol is installed; otherwise the
// answer is nullptr.
IP4_SERVICE_DATA *ServiceOfController(EFI_HANDLE Controller, EFI_HANDLE Image) {
  EFI_IP4_CONFIG2_PROTOCOL *Config2 = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiIp4Config2ProtocolGuid, (VOID **)&Config2, Image, Controller,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return nullptr;
  }
  IP4_CONFIG2_INSTANCE *Instance = CR(Config2, IP4_CONFIG2_INSTANCE, Ip4Config2, IP4_CONFIG2_INSTANCE_SIGNATURE);
  return Ip4ServiceOfConfig2(Instance);
}

// Both the managed network and the ARP service binding must be on the controller.
// EFI_OPEN_PROTOCOL_TEST_PROTOCOL only asks and opens nothing, so there is nothing to close.
EFI_STATUS EFIAPI Ip4DriverBindingSupported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                            EFI_DEVICE_PATH_PROTOCOL *) {
  EFI_STATUS Status = gBS->OpenProtocol(Controller, &gEfiManagedNetworkServiceBindingProtocolGuid, nullptr,
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return gBS->OpenProtocol(Controller, &gEfiArpServiceBindingProtocolGuid, nullptr, This->DriverBindingHandle,
                           Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
}

// Builds the service up to the point where its protocols can be installed. *Service is set as soon
// as the memory exists, so after a failure the caller knows what to clean; if it is still null,
// there is nothing to free.
EFI_STATUS CreateService(EFI_HANDLE Controller, EFI_HANDLE Image, IP4_SERVICE_DATA **Service) {
  auto *IpSb = static_cast<IP4_SERVICE_DATA *>(PoolAllocZero(sizeof(IP4_SERVICE_DATA)));
  if (IpSb == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  *Service = IpSb;
  IpSb->Signature = IP4_SERVICE_SIGNATURE;
  IpSb->ServiceBinding = {Ip4ServiceBindingCreateChild, Ip4ServiceBindingDestroyChild};
  IpSb->State = IP4_SERVICE_UNSTARTED;
  // The lists and the reassembly table are set up before the first step that can return early,
  // because CleanService goes through the reassembly and IGMP state however soon the creation
  // stops.
  InitListHead(&IpSb->Children);
  InitListHead(&IpSb->Interfaces);
  Ip4InitAssembleTable(&IpSb->Assemble);
  InitListHead(&IpSb->IgmpCtrl.Groups);
  IpSb->Image = Image;
  IpSb->Controller = Controller;
  // Frames of the IPv4 type are received for unicast, multicast and broadcast; promiscuous
  // receiving is off.
  IpSb->MnpConfigData = {0, 0, IP4_ETHER_PROTO, TRUE, TRUE, TRUE, FALSE, TRUE, FALSE, FALSE};
  IpSb->MediaPresent = TRUE;
  IpSb->DefaultRouteTable = Ip4NewRouteTable();
  if (IpSb->DefaultRouteTable == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Each step runs only while Status is good, so the first failure falls through to the common
  // return and the undoing is left to CleanService. The timers are only created here; Start arms
  // them.
  EFI_STATUS Status =
      gBS->CreateEvent(EVT_NOTIFY_SIGNAL | EVT_TIMER, TPL_CALLBACK, Ip4TimerTicking, IpSb, &IpSb->Timer);
  if (!EFI_ERROR(Status)) {
    Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL | EVT_TIMER, TPL_CALLBACK, Ip4TimerReconfigChecking, IpSb,
                              &IpSb->ReconfigCheckTimer);
  }
  if (!EFI_ERROR(Status)) {
    Status =
        NetCreateServiceChild(Controller, Image, &gEfiManagedNetworkServiceBindingProtocolGuid, &IpSb->MnpChildHandle);
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->OpenProtocol(IpSb->MnpChildHandle, &gEfiManagedNetworkProtocolGuid, (VOID **)&IpSb->Mnp, Image,
                               Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
    if (EFI_ERROR(Status)) {
      // CleanService closes this open only when Mnp is set, so a failed open must leave it null.
      IpSb->Mnp = nullptr;
    }
  }
  if (!EFI_ERROR(Status)) {
    Status = IpSb->Mnp->Configure(IpSb->Mnp, &IpSb->MnpConfigData);
  }
  if (!EFI_ERROR(Status)) {
    Status = IpSb->Mnp->GetModeData(IpSb->Mnp, nullptr, &IpSb->SnpMode);
  }
  if (!EFI_ERROR(Status)) {
    Status = Ip4InitIgmp(IpSb);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = NetGetMacString(Controller, &IpSb->MacString);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  IpSb->DefaultInterface = Ip4NewInterface(IpSb->Mnp, Controller, Image);
  if (IpSb->DefaultInterface == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  InsertEntryAtHead(&IpSb->Interfaces, &IpSb->DefaultInterface->Link);
  Status = Ip4Config2InitInstance(&IpSb->Ip4Config2Instance);
  if (!EFI_ERROR(Status)) {
    Status = Ip4Config2FormInit(&IpSb->Ip4Config2Instance);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // What is left for payload behind a minimal header: a link with 1500 bytes gives 1480, and 1476
  // on a VLAN.
  IpSb->MaxPacketSize = IpSb->SnpMode.MaxPacketSize - IP4_MIN_HEADLEN;
  if (NetGetHandleVlanId(Controller) != 0) {
    IpSb->MaxPacketSize -= 4;  // the tag the link adds
  }
  IpSb->OldMaxPacketSize = IpSb->MaxPacketSize;
  return EFI_SUCCESS;
}

// Brings the service up in order: create, install the protocols, apply the configuration, start
// receiving, arm the timers. The timers come last, so no tick runs on a service still being set
// up.
EFI_STATUS EFIAPI Ip4DriverBindingStart(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                        EFI_DEVICE_PATH_PROTOCOL *) {
  if (!EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiIp4ServiceBindingProtocolGuid, nullptr, This->DriverBindingHandle,
                                   Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL))) {
    return EFI_ALREADY_STARTED;
  }
  IP4_SERVICE_DATA *IpSb = nullptr;
  EFI_STATUS Status = CreateService(Controller, This->DriverBindingHandle, &IpSb);
  if (EFI_ERROR(Status)) {
    if (IpSb != nullptr) {
      CleanService(IpSb);
      PoolFree(IpSb);
    }
    return Status;
  }
  Status = gBS->InstallMultipleProtocolInterfaces(&Controller, &gEfiIp4ServiceBindingProtocolGuid,
                                                  &IpSb->ServiceBinding, &gEfiIp4Config2ProtocolGuid,
                                                  &IpSb->Ip4Config2Instance.Ip4Config2, nullptr);
  if (EFI_ERROR(Status)) {
    CleanService(IpSb);
    PoolFree(IpSb);
    return Status;
  }
  // Other drivers may have changed the stored configuration meanwhile.
  Ip4Config2ReadConfigData(IpSb->MacString, &IpSb->Ip4Config2Instance);
  ApplyStoredConfiguration(IpSb);
  Status = Ip4PostReceive(IpSb->DefaultInterface, Ip4AcceptFrame, IpSb);
  // The stored configuration may already have set a receive going; one that is pending is all that
  // is wanted here.
  if (Status == EFI_ALREADY_STARTED) {
    Status = EFI_SUCCESS;
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->SetTimer(IpSb->Timer, TimerPeriodic, kTickPeriod);
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->SetTimer(IpSb->ReconfigCheckTimer, TimerPeriodic, kReconfigCheckPeriod);
  }
  if (EFI_ERROR(Status)) {
    // The protocols come off before the memory is freed, because their interfaces are members of
    // IpSb.
    gBS->UninstallMultipleProtocolInterfaces(Controller, &gEfiIp4ServiceBindingProtocolGuid, &IpSb->ServiceBinding,
                                             &gEfiIp4Config2ProtocolGuid, &IpSb->Ip4Config2Instance.Ip4Config2,
                                             nullptr);
    CleanService(IpSb);
    PoolFree(IpSb);
    return Status;
  }
  // The counter is shared by the whole driver, so each controller that starts successfully seeds
  // it afresh.
  mIp4Id = SeedIdentification();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Ip4DriverBindingStop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                                       EFI_HANDLE *ChildHandleBuffer) {
  // The driver holds the service's managed-network child, its interfaces' ARP children and the DHCP4 child of
  // the configuration; a stop names one of those, and the controller is the one they were opened for.
  bool ArpChild = false, Dhcp4Child = false;
  // Managed network, ARP and DHCP4 are tried in turn, and the first that leads to a controller
  // decides what is being stopped. If none does, the handle has nothing to do with a service and
  // the stop succeeds.
  EFI_HANDLE Nic = NetFindNicHandle(Controller, &gEfiManagedNetworkProtocolGuid);
  if (Nic == nullptr) {
    Nic = NetFindNicHandle(Controller, &gEfiArpProtocolGuid);
    ArpChild = Nic != nullptr;
  }
  if (Nic == nullptr) {
    Nic = NetFindNicHandle(Controller, &gEfiDhcp4ProtocolGuid);
    Dhcp4Child = Nic != nullptr;
  }
  if (Nic == nullptr) {
    return EFI_SUCCESS;
  }
  IP4_SERVICE_DATA *IpSb = ServiceOfController(Nic, This->DriverBindingHandle);
  if (IpSb == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  if (Dhcp4Child) {
    return Ip4Config2ReleaseDhcp4(&IpSb->Ip4Config2Instance, Controller);
  }
  if (ArpChild) {
    // The ARP driver going away takes the default interface's ARP child: the service goes on unconfigured.
    return IpSb->DefaultInterface->ArpHandle == Controller ? Ip4ReplaceDefaultInterface(IpSb) : EFI_SUCCESS;
  }
  if (NumberOfChildren != 0) {
    // Each destroy may change the list, so the walk starts again after every one.
    EFI_STATUS First = EFI_SUCCESS;
    // Another walk follows only after a successful destroy, so the list has shrunk each time and
    // the loop must end: three children destroyed take four walks, the last finding none.
    for (bool Again = true; Again;) {
      Again = false;
      Ip4ForEachChild(IpSb, [&](IP4_PROTOCOL_INSTANCE *IpInstance) {
        if (Again) {
          return;
        }
        for (UINTN Index = 0; Index < NumberOfChildren; Index++) {
          if (ChildHandleBuffer[Index] == IpInstance->Handle && !IpInstance->InDestroy) {
            const EFI_STATUS Status = Ip4ServiceBindingDestroyChild(&IpSb->ServiceBinding, IpInstance->Handle);
            // A child that cannot be destroyed stays in the list and the same walk goes on to the
            // next one. The first error is kept as the result, even if later children succeed.
            if (EFI_ERROR(Status) && !EFI_ERROR(First)) {
              First = Status;
            }
            Again = !EFI_ERROR(Status);
            return;
          }
        }
      });
    }
    return First;
  }
  // With no children named, the service is taken down only once its list is empty; until then it
  // is left as it is.
  if (!IsListEmpty(&IpSb->Children)) {
    return EFI_SUCCESS;
  }
  const EFI_STATUS Status = gBS->UninstallMultipleProtocolInterfaces(Nic, &gEfiIp4ServiceBindingProtocolGuid,
                                                                     &IpSb->ServiceBinding, &gEfiIp4Config2ProtocolGuid,
                                                                     &IpSb->Ip4Config2Instance.Ip4Config2, nullptr);
  // Nothing has been released at this point, so a service whose protocols cannot be removed stays
  // whole.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CleanService(IpSb);
  PoolFree(IpSb);
  return EFI_SUCCESS;
}

}  // namespace

// The DPC protocol is looked up first, and without it the driver gives up before anything is
// registered. The driver binding is installed last, once its handles and the IPsec watch are in
// place.
EFI_STATUS Ip4DriverInit(EFI_HANDLE ImageHandle) {
  const EFI_STATUS Located = gBS->LocateProtocol(&gDpcProtocolGuid, nullptr, (VOID **)&gDpc);
  ASSERT_EFI_ERROR(Located);
  if (EFI_ERROR(Located)) {
    return Located;
  }
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage = nullptr;
  if (!EFI_ERROR(gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage))) {
    LoadedImage->Unload = Ip4DriverUnload;
  }
  // An IPsec already there is found at once, and the watch closed with that.
  VOID *Registration = nullptr;
  EFI_EVENT Watch = CreateProtocolNotifyEvent(&gEfiIpSec2ProtocolGuid, Ip4IpSecNotify, nullptr, &Registration);
  // The notification may have run and closed the event before the creation returned.
  // mIpSec2Installed tells, and storing the closed event would make the unload close it again.
  mIpSecWatch = mIpSec2Installed ? nullptr : Watch;
  gIp4DriverBinding.ImageHandle = ImageHandle;
  gIp4DriverBinding.DriverBindingHandle = ImageHandle;
  return gBS->InstallProtocolInterface(&ImageHandle, &gEfiDriverBindingProtocolGuid, EFI_NATIVE_INTERFACE,
                                       &gIp4DriverBinding);
}
