// The driver: an ARP service on every controller with a managed network service.
#include <Library/BaseLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ArpImpl.h"

EFI_STATUS EFIAPI ArpEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  return LinkedServiceSupported(This, Controller, &gArpClass);
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  return LinkedServiceStart(This, Controller, &gArpClass);
}

EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN Count, EFI_HANDLE *Children) {
  return LinkedServiceStop(This, Controller, Count, Children, &gArpClass);
}

// The child is going away, so its waiters are dropped without a signal. The cast relies on the
// LINKED_CHILD being the first member of ARP_INSTANCE.
VOID ResetChild(LINKED_CHILD *Child) {
  ArpResetInstance(reinterpret_cast<ARP_INSTANCE *>(Child), FALSE);
}

// 0x10 is the binding's version; the firmware tries drivers with higher versions first.
constinit EFI_DRIVER_BINDING_PROTOCOL gBinding = {Supported, Start, Stop, 0x10, nullptr, nullptr};
constinit SERVICE_DRIVER gDriver = ServiceDriverOf(&gBinding, u"ARP Driver");

}  // namespace

// Ties the shared service code to ARP. The sizes let that code allocate whole ARP records while it
// handles only their leading common part, and the offset leads from a protocol pointer back to its
// child.
constinit CONST LINKED_SERVICE_CLASS gArpClass = {
    &gEfiArpServiceBindingProtocolGuid,
    &gEfiArpProtocolGuid,
    ARP_SERVICE_SIGNATURE,
    ARP_INSTANCE_SIGNATURE,
    sizeof(ARP_SERVICE),
    sizeof(ARP_INSTANCE),
    OFFSET_OF(ARP_INSTANCE, Protocol),
    ARP_TICK,
    ArpOnFrame,
    ArpTick,
    ArpStartService,
    ArpStopService,
    ArpInitChild,
    ResetChild,
};
constinit DPC_PROTOCOL *gArpDpc = nullptr;

// The list head is set up before the link is configured, because frames can arrive from then on
// and ArpOnFrame walks the cache.
EFI_STATUS ArpStartService(IN LINKED_SERVICE *Common) {
  auto *Service = reinterpret_cast<ARP_SERVICE *>(Common);
  InitListHead(&Service->Cache);
  EFI_MANAGED_NETWORK_CONFIG_DATA Config = {};
  Config.ProtocolTypeFilter = ETHER_TYPE_ARP;
  // Replies come as unicast and requests mostly as broadcast, so both are needed; the zeroed rest
  // leaves multicast and promiscuous reception off.
  Config.EnableUnicastReceive = TRUE;
  Config.EnableBroadcastReceive = TRUE;
  return MnpLinkConfigure(&Common->Link, &Config);
}

VOID ArpStopService(IN LINKED_SERVICE *Common) {
  auto *Service = reinterpret_cast<ARP_SERVICE *>(Common);
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Cache) {
    ArpFinishEntry(Service, RecordOf<ARP_ENTRY>(Link), TRUE);
  }
}

EFI_STATUS EFIAPI ArpEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status = ServiceDriverInstall(ImageHandle, SystemTable, &gDriver);
  if (!EFI_ERROR(Status)) {
    // The result is ignored because the protocol is optional: while gArpDpc is null,
    // ArpDispatchDpcs does nothing.
    gBS->LocateProtocol(&gDpcProtocolGuid, nullptr, reinterpret_cast<VOID **>(&gArpDpc));
  }
  return Status;
}
