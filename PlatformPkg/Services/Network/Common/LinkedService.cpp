/*
 * Runs a network service on top of a managed network link for whichever protocol a
 * LINKED_SERVICE_CLASS describes. Start allocates the service, opens the link, starts a periodic
 * timer and, last, publishes a service binding through which users create and destroy children.
 * Frames and ticks go straight to the class's handlers, while its other hooks set up and clear
 * protocol state. The class's records must begin with LINKED_SERVICE and LINKED_CHILD, since the
 * code here allocates them by size and casts. The list of children is changed at TPL_CALLBACK, the
 * level the timer runs at.
 */
#include "LinkedService.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ServiceDriver.h"

namespace {

// Steps back from the embedded binding to the service around it, so the pointer must be one that
// LinkedServiceStart published.
LINKED_SERVICE *ServiceOf(EFI_SERVICE_BINDING_PROTOCOL *Binding) {
  auto *Service = reinterpret_cast<LINKED_SERVICE *>(reinterpret_cast<UINT8 *>(Binding) -
                                                     OFFSET_OF(LINKED_SERVICE, ServiceBinding));
  ASSERT(Service->Signature == Service->Class->ServiceSignature);
  return Service;
}

// A handle that is null on entry gets created by the install; otherwise the protocol is added to
// the caller's handle. Each failure undoes the steps before it.
EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle) {
  if (This == nullptr || ChildHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  LINKED_SERVICE *Service = ServiceOf(This);
  CONST LINKED_SERVICE_CLASS *Class = Service->Class;
  auto *Child = static_cast<LINKED_CHILD *>(PoolAllocZero(Class->ChildSize));
  if (Child == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Child->Signature = Class->ChildSignature;
  Child->Service = Service;
  // The child is filled in before its protocol is installed, because others can find and call it
  // from that moment.
  Class->InitChild(Child);
  EFI_STATUS Status =
      gBS->InstallMultipleProtocolInterfaces(ChildHandle, Class->ProtocolGuid, LinkedChildProtocol(Child), nullptr);
  if (EFI_ERROR(Status)) {
    PoolFree(Child);
    return Status;
  }
  Child->Handle = *ChildHandle;
  Status = MnpLinkAdopt(&Service->Link, Child->Handle);
  if (EFI_ERROR(Status)) {
    gBS->UninstallMultipleProtocolInterfaces(Child->Handle, Class->ProtocolGuid, LinkedChildProtocol(Child), nullptr);
    PoolFree(Child);
    return Status;
  }
  // A frame handler may walk this list at TPL_CALLBACK and must not meet a half-linked child.
  TplGuard Guard(TPL_CALLBACK);
  InsertEntryAtTail(&Service->Children, &Child->Link);
  return EFI_SUCCESS;
}

// Removing the protocol stops whoever holds it, who may destroy the child again from its Stop: that inner
// call finds the child on its way and succeeds at once.
EFI_STATUS DestroyLinkedChild(LINKED_CHILD *Child) {
  if (Child->Destroying) {
    return EFI_SUCCESS;
  }
  Child->Destroying = TRUE;
  LINKED_SERVICE *Service = Child->Service;
  CONST LINKED_SERVICE_CLASS *Class = Service->Class;
  // The link is released before the protocol is removed; if the removal fails, it is adopted again
  // and the child stays usable.
  MnpLinkRelease(&Service->Link, Child->Handle);
  const EFI_STATUS Status =
      gBS->UninstallMultipleProtocolInterfaces(Child->Handle, Class->ProtocolGuid, LinkedChildProtocol(Child), nullptr);
  if (EFI_ERROR(Status)) {
    MnpLinkAdopt(&Service->Link, Child->Handle);
    Child->Destroying = FALSE;
    return Status;
  }
  {
    TplGuard Guard(TPL_CALLBACK);
    // The class drops its own references to the child while the child is still linked and
    // allocated. For ARP, a waiter or requester left in the cache would point to freed memory.
    Class->ResetChild(Child);
    RemoveListEntry(&Child->Link);
  }
  PoolFree(Child);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle) {
  if (This == nullptr || ChildHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  LINKED_SERVICE *Service = ServiceOf(This);
  VOID *Protocol = nullptr;
  // Confirms that the handle carries the class's protocol before a child is derived from the
  // pointer. GET_PROTOCOL needs no matching close.
  if (EFI_ERROR(gBS->OpenProtocol(ChildHandle, Service->Class->ProtocolGuid, &Protocol, Service->ImageHandle,
                                  ChildHandle, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_UNSUPPORTED;
  }
  LINKED_CHILD *Child = LinkedChildOf(Protocol, Service->Class);
  // A child of another service of the same class has a valid protocol too, but may only be
  // destroyed through its own binding.
  return Child->Service == Service ? DestroyLinkedChild(Child) : EFI_INVALID_PARAMETER;
}

// Also cleans up a start that failed halfway; the zeroed allocation makes Timer null when it was
// not created. Started says whether StartService succeeded and so has to be undone.
VOID FreeService(LINKED_SERVICE *Service, BOOLEAN Started) {
  // The timer goes first, so that no tick runs on state that StopService tears down or on the
  // freed service.
  if (Service->Timer != nullptr) {
    gBS->CloseEvent(Service->Timer);
  }
  if (Started && Service->Class->StopService != nullptr) {
    Service->Class->StopService(Service);
  }
  MnpLinkClose(&Service->Link);
  PoolFree(Service);
}

}  // namespace

LINKED_CHILD *LinkedChildOf(IN VOID *Protocol, IN CONST LINKED_SERVICE_CLASS *Class) {
  auto *Child = reinterpret_cast<LINKED_CHILD *>(static_cast<UINT8 *>(Protocol) - Class->ProtocolOffset);
  ASSERT(Child->Signature == Class->ChildSignature);
  return Child;
}

// The inverse of LinkedChildOf. It reaches the offset through Child->Service, which therefore has
// to be set before the first call.
VOID *LinkedChildProtocol(IN LINKED_CHILD *Child) {
  return reinterpret_cast<UINT8 *>(Child) + Child->Service->Class->ProtocolOffset;
}

// Both checks only test for a protocol and leave nothing open. An existing binding of this class
// means the controller is already served.
EFI_STATUS LinkedServiceSupported(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE Controller,
                                  IN CONST LINKED_SERVICE_CLASS *Class) {
  if (!EFI_ERROR(gBS->OpenProtocol(Controller, Class->ServiceBindingGuid, nullptr, This->DriverBindingHandle,
                                   Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL))) {
    return EFI_ALREADY_STARTED;
  }
  return gBS->OpenProtocol(Controller, &gEfiManagedNetworkServiceBindingProtocolGuid, nullptr,
                           This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
}

// A step runs only if those before it succeeded, and a failure on the way falls through to the one
// FreeService at the end.
EFI_STATUS LinkedServiceStart(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE Controller,
                              IN CONST LINKED_SERVICE_CLASS *Class) {
  auto *Service = static_cast<LINKED_SERVICE *>(PoolAllocZero(Class->ServiceSize));
  if (Service == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Service->Signature = Class->ServiceSignature;
  Service->Class = Class;
  Service->Controller = Controller;
  Service->ImageHandle = This->DriverBindingHandle;
  Service->ServiceBinding = {CreateChild, DestroyChild};
  InitListHead(&Service->Children);
  // The service is passed as the context of the frame handler, so its common fields are filled in
  // before the link opens.
  EFI_STATUS Status = MnpLinkOpen(&Service->Link, Controller, This->DriverBindingHandle, Class->OnFrame, Service);
  EFI_SIMPLE_NETWORK_MODE Mode;
  if (!EFI_ERROR(Status)) {
    Status = MnpLinkMode(&Service->Link, &Mode);
  }
  if (!EFI_ERROR(Status) && Mode.HwAddressSize != ETHER_ADDRESS_SIZE) {
    Status = EFI_UNSUPPORTED;  // Ethernet only
  }
  if (!EFI_ERROR(Status)) {
    CopyMem(Service->StationHw, Mode.CurrentAddress.Addr, ETHER_ADDRESS_SIZE);
    Status = gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Class->OnTick, Service, &Service->Timer);
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->SetTimer(Service->Timer, TimerPeriodic, Class->TickPeriod);
  }
  if (!EFI_ERROR(Status)) {
    Status = Class->StartService != nullptr ? Class->StartService(Service) : EFI_SUCCESS;
    if (EFI_ERROR(Status)) {
      FreeService(Service, FALSE);
      return Status;
    }
    // Published last, since users can create children as soon as the binding is visible.
    Status = gBS->InstallMultipleProtocolInterfaces(&Controller, Class->ServiceBindingGuid, &Service->ServiceBinding,
                                                    nullptr);
    if (EFI_ERROR(Status)) {
      FreeService(Service, TRUE);
    }
    return Status;
  }
  FreeService(Service, FALSE);
  return Status;
}

// The firmware calls this first with the children to destroy and then with a Count of 0 to stop
// the service itself.
EFI_STATUS LinkedServiceStop(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE Controller, IN UINTN Count,
                             IN EFI_HANDLE *Children, IN CONST LINKED_SERVICE_CLASS *Class) {
  // Controller need not be the handle that carries the service binding, so the rest works on
  // Owner.
  const EFI_HANDLE Owner = ServiceControllerOf(Controller, &gEfiManagedNetworkProtocolGuid, This->DriverBindingHandle);
  EFI_SERVICE_BINDING_PROTOCOL *Binding = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Owner, Class->ServiceBindingGuid, reinterpret_cast<VOID **>(&Binding),
                                  This->DriverBindingHandle, Owner, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_SUCCESS;  // nothing of ours here
  }
  LINKED_SERVICE *Service = ServiceOf(Binding);
  EFI_STATUS Status = EFI_SUCCESS;
  if (Count != 0) {
    return ServiceDestroyChildren(Binding, Count, Children);
  }
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Children) {
    Status = DestroyLinkedChild(RecordOf<LINKED_CHILD>(Link));
    // A child that cannot be destroyed keeps the service running with whatever children remain.
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  // The binding is withdrawn before the service is freed, as it lies inside that memory. If
  // someone still holds it and the removal fails, the service stays in place.
  Status =
      gBS->UninstallMultipleProtocolInterfaces(Owner, Class->ServiceBindingGuid, &Service->ServiceBinding, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  FreeService(Service, TRUE);
  return EFI_SUCCESS;
}
