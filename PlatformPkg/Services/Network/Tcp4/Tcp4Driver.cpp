// The driver: a TCP4 service binding on every controller with an IPv4 service binding, and its children.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ServiceDriver.h"
#include "Tcp4Impl.h"

// Binds to controllers that offer IPv4 and publishes a TCP4 service binding there, through which
// connections are made as children. Start builds the service with its timer and installs the
// binding, CreateChild and DestroyChild work through that binding, and Stop destroys the children
// before the service. The timer is notified at TPL_CALLBACK with the service as its context, so
// Children is changed at that level and the timer is closed before the service is freed.
EFI_STATUS EFIAPI Tcp4Entry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

// Steps back from the binding's address to the record that embeds it, so Binding must be one that
// Start installed.
TCP4_SERVICE *ServiceOf(EFI_SERVICE_BINDING_PROTOCOL *Binding) {
  auto *Service =
      reinterpret_cast<TCP4_SERVICE *>(reinterpret_cast<UINT8 *>(Binding) - OFFSET_OF(TCP4_SERVICE, ServiceBinding));
  ASSERT(Service->Signature == TCP4_SERVICE_SIGNATURE);
  return Service;
}

EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle) {
  if (This == nullptr || ChildHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TCP4_SERVICE *Service = ServiceOf(This);
  auto *Instance = static_cast<TCP4_INSTANCE *>(PoolAllocZero(sizeof(TCP4_INSTANCE)));
  if (Instance == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Instance->Signature = TCP4_INSTANCE_SIGNATURE;
  Instance->Service = Service;
  // Each child has its own copy of the template, because Tcp4InstanceOf finds the child from the
  // address of this field.
  Instance->Protocol = gTcp4ProtocolTemplate;
  EFI_STATUS Status =
      gBS->InstallMultipleProtocolInterfaces(ChildHandle, &gEfiTcp4ProtocolGuid, &Instance->Protocol, nullptr);
  if (EFI_ERROR(Status)) {
    PoolFree(Instance);
    return Status;
  }
  Instance->Handle = *ChildHandle;
  TplGuard Guard(TPL_CALLBACK);
  InsertEntryAtTail(&Service->Children, &Instance->Link);
  return EFI_SUCCESS;
}

// Removing the protocol stops whoever holds it, who may destroy the child again from its Stop: that inner
// call finds the child on its way and succeeds at once.
EFI_STATUS DestroyInstance(TCP4_INSTANCE *Instance) {
  if (Instance->Destroying) {
    return EFI_SUCCESS;
  }
  Instance->Destroying = TRUE;
  const EFI_STATUS Status =
      gBS->UninstallMultipleProtocolInterfaces(Instance->Handle, &gEfiTcp4ProtocolGuid, &Instance->Protocol, nullptr);
  if (EFI_ERROR(Status)) {
    Instance->Destroying = FALSE;
    return Status;
  }
  {
    TplGuard Guard(TPL_CALLBACK);
    // Unconfiguring and unlinking share one guard, so the tick cannot run between them, and both
    // come before the memory is freed.
    Tcp4Unconfigure(Instance);
    RemoveListEntry(&Instance->Link);
  }
  PoolFree(Instance);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle) {
  if (This == nullptr || ChildHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TCP4_SERVICE *Service = ServiceOf(This);
  EFI_TCP4_PROTOCOL *Protocol = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(ChildHandle, &gEfiTcp4ProtocolGuid, reinterpret_cast<VOID **>(&Protocol),
                                  Service->ImageHandle, ChildHandle, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_UNSUPPORTED;
  }
  TCP4_INSTANCE *Instance = Tcp4InstanceOf(Protocol);
  // The handle may carry a TCP4 protocol that is not this service's: the signature tells this
  // driver's children from others, and Service tells this controller's from another's.
  if (Instance->Signature != TCP4_INSTANCE_SIGNATURE || Instance->Service != Service) {
    return EFI_INVALID_PARAMETER;
  }
  return DestroyInstance(Instance);
}

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  // Testing for a protocol leaves no open behind, so nothing needs closing. A TCP4 binding already
  // there, whoever installed it, gives EFI_ALREADY_STARTED.
  if (!EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiTcp4ServiceBindingProtocolGuid, nullptr, This->DriverBindingHandle,
                                   Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL))) {
    return EFI_ALREADY_STARTED;
  }
  return gBS->OpenProtocol(Controller, &gEfiIp4ServiceBindingProtocolGuid, nullptr, This->DriverBindingHandle,
                           Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  auto *Service = static_cast<TCP4_SERVICE *>(PoolAllocZero(sizeof(TCP4_SERVICE)));
  if (Service == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Service->Signature = TCP4_SERVICE_SIGNATURE;
  Service->Controller = Controller;
  Service->ImageHandle = This->DriverBindingHandle;
  Service->ServiceBinding = {CreateChild, DestroyChild};
  InitListHead(&Service->Children);
  UINT64 Count = 0;
  gBS->GetNextMonotonicCount(&Count);
  // The first port lies in 49152 to 65535, the dynamic range, and varies with the monotonic count
  // so that starts tend to begin at different ports. A count of 20000 gives 49152 + 3616 = 52768.
  Service->NextPort = static_cast<UINT16>(49152 + Count % 16384);
  EFI_STATUS Status = gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Tcp4Tick, Service, &Service->Timer);
  if (!EFI_ERROR(Status)) {
    Status = gBS->SetTimer(Service->Timer, TimerPeriodic, TCP4_TICK);
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->InstallMultipleProtocolInterfaces(&Controller, &gEfiTcp4ServiceBindingProtocolGuid,
                                                    &Service->ServiceBinding, nullptr);
  }
  if (EFI_ERROR(Status)) {
    // The record was zeroed, so a null Timer means the event was never created.
    if (Service->Timer != nullptr) {
      gBS->CloseEvent(Service->Timer);
    }
    PoolFree(Service);
  }
  return Status;
}

// Controller may be the service's controller or one of the IPv4 children made for a connection.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN Count, EFI_HANDLE *Children) {
  const EFI_HANDLE Owner = ServiceControllerOf(Controller, &gEfiIp4ProtocolGuid, This->DriverBindingHandle);
  EFI_SERVICE_BINDING_PROTOCOL *Binding = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Owner, &gEfiTcp4ServiceBindingProtocolGuid, reinterpret_cast<VOID **>(&Binding),
                                  This->DriverBindingHandle, Owner, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_SUCCESS;  // nothing of ours here
  }
  TCP4_SERVICE *Service = ServiceOf(Binding);
  EFI_STATUS Status = EFI_SUCCESS;
  // With children named, just those are destroyed and the service stays; a call with Count 0
  // destroys the remaining children and the service itself.
  if (Count != 0) {
    return ServiceDestroyChildren(Binding, Count, Children);
  }
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Children) {
    Status = DestroyInstance(RecordOf<TCP4_INSTANCE>(Link));
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  // The timer is closed only once the binding is gone, so after a failure here the service still
  // has its tick.
  Status = gBS->UninstallMultipleProtocolInterfaces(Owner, &gEfiTcp4ServiceBindingProtocolGuid,
                                                    &Service->ServiceBinding, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  gBS->CloseEvent(Service->Timer);
  PoolFree(Service);
  return EFI_SUCCESS;
}

// Declared early because the tables form a ring: gDriver points to gNames, gNames to DriverName,
// and DriverName uses gDriver.
EFI_STATUS EFIAPI DriverName(EFI_COMPONENT_NAME2_PROTOCOL *, CHAR8 *Language, CHAR16 **Name);
EFI_STATUS EFIAPI ControllerName(EFI_COMPONENT_NAME2_PROTOCOL *, EFI_HANDLE, EFI_HANDLE, CHAR8 *, CHAR16 **) {
  return EFI_UNSUPPORTED;
}

// The two null handles are not known at build time. DriverBindingHandle must be filled in before
// Supported, Start or Stop runs, since they pass it on as the agent.
constinit EFI_DRIVER_BINDING_PROTOCOL gBinding = {Supported, Start, Stop, 0x10, nullptr, nullptr};
constinit CHAR8 gLanguages[] = "en";
constinit EFI_COMPONENT_NAME2_PROTOCOL gNames = {DriverName, ControllerName, gLanguages};
constinit SERVICE_DRIVER gDriver = {&gBinding, &gNames, u"TCP4 Driver"};

EFI_STATUS EFIAPI DriverName(EFI_COMPONENT_NAME2_PROTOCOL *, CHAR8 *Language, CHAR16 **Name) {
  return ServiceDriverName(&gDriver, Language, Name);
}

EFI_STATUS EFIAPI Unload(EFI_HANDLE ImageHandle) {
  return ServiceDriverUnload(ImageHandle, &gDriver);
}

}  // namespace

// Hands over the same gDriver that Unload uses, so installing and unloading work from one set of
// tables.
EFI_STATUS EFIAPI Tcp4Entry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  return ServiceDriverInstall(ImageHandle, SystemTable, &gDriver, Unload);
}
