// The frame of a service that sits on a managed network service (ARP, DHCP4): one record per controller with
// its own managed network child, a tick and a service binding, and child records made through that binding.
// A driver describes its records and hooks in a LINKED_SERVICE_CLASS; its binding's members call these.
#pragma once

#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Protocol/DriverBinding.h>

#include "MnpLink.h"

struct LINKED_SERVICE;
struct LINKED_CHILD;

struct LINKED_SERVICE_CLASS {
  EFI_GUID *ServiceBindingGuid;
  EFI_GUID *ProtocolGuid;
  UINT32 ServiceSignature;
  UINT32 ChildSignature;
  UINTN ServiceSize;     // of the driver's service record, which begins with a LINKED_SERVICE
  UINTN ChildSize;       // of the driver's child record, which begins with a LINKED_CHILD
  UINTN ProtocolOffset;  // where the child record holds its protocol
  UINT64 TickPeriod;     // of the service's timer, in 100-ns units
  MNP_LINK_ON_FRAME OnFrame;
  EFI_EVENT_NOTIFY OnTick;
  // Makes the service ready once its link is open (it may configure the link); a failure undoes the start.
  // NULL when the service needs nothing more.
  EFI_STATUS (*StartService)(IN LINKED_SERVICE *Service);
  // Frees what the service holds of its own (before its link closes); NULL when it holds nothing.
  VOID (*StopService)(IN LINKED_SERVICE *Service);
  // Fills in a new child's protocol; undoes a child's work before it goes.
  VOID (*InitChild)(IN LINKED_CHILD *Child);
  VOID (*ResetChild)(IN LINKED_CHILD *Child);
};

struct LINKED_SERVICE {
  UINT32 Signature;
  CONST LINKED_SERVICE_CLASS *Class;
  EFI_HANDLE Controller;
  EFI_HANDLE ImageHandle;
  EFI_SERVICE_BINDING_PROTOCOL ServiceBinding;
  MNP_LINK Link;
  UINT8 StationHw[6];
  EFI_EVENT Timer;
  EFI_LIST_ENTRY Children;
};

struct LINKED_CHILD {
  UINT32 Signature;
  EFI_LIST_ENTRY Link;
  LINKED_SERVICE *Service;
  EFI_HANDLE Handle;
  BOOLEAN Destroying;
};

EFI_STATUS LinkedServiceSupported(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE Controller,
                                  IN CONST LINKED_SERVICE_CLASS *Class);
EFI_STATUS LinkedServiceStart(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE Controller,
                              IN CONST LINKED_SERVICE_CLASS *Class);
// Controller may be the service's controller or its managed network child (when that child goes away).
EFI_STATUS LinkedServiceStop(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE Controller, IN UINTN Count,
                             IN EFI_HANDLE *Children, IN CONST LINKED_SERVICE_CLASS *Class);

// The child record whose protocol is at Protocol (checked against the class's signature).
LINKED_CHILD *LinkedChildOf(IN VOID *Protocol, IN CONST LINKED_SERVICE_CLASS *Class);
VOID *LinkedChildProtocol(IN LINKED_CHILD *Child);
