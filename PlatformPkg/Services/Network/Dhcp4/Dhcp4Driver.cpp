// The driver: a DHCP4 service on every controller with a managed network service.
#include <Library/BaseLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Dhcp4Impl.h"

// Joins the DHCP4 service to the shared linked-service code. The binding functions pass their
// arguments on with gDhcp4Class, the table that tells that code how large services and children
// are and which Dhcp4 functions handle frames, ticks and the setup and reset of a child.
// Dhcp4Entry hands over gDriver, which ties the binding to its name.
EFI_STATUS EFIAPI Dhcp4Entry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  return LinkedServiceSupported(This, Controller, &gDhcp4Class);
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  return LinkedServiceStart(This, Controller, &gDhcp4Class);
}

EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN Count, EFI_HANDLE *Children) {
  return LinkedServiceStop(This, Controller, Count, Children, &gDhcp4Class);
}

// The cast holds because Common is the first member of DHCP4_INSTANCE; moving it would break this
// and Dhcp4InitChild.
VOID ResetChild(LINKED_CHILD *Child) {
  Dhcp4ResetInstance(reinterpret_cast<DHCP4_INSTANCE *>(Child));
}

constinit EFI_DRIVER_BINDING_PROTOCOL gBinding = {Supported, Start, Stop, 0x10, nullptr, nullptr};
constinit SERVICE_DRIVER gDriver = ServiceDriverOf(&gBinding, u"DHCP4 Driver");

}  // namespace

// Filled by position, so the entries must keep the order of LINKED_SERVICE_CLASS.
constinit CONST LINKED_SERVICE_CLASS gDhcp4Class = {
    &gEfiDhcp4ServiceBindingProtocolGuid,
    &gEfiDhcp4ProtocolGuid,
    DHCP4_SERVICE_SIGNATURE,
    DHCP4_INSTANCE_SIGNATURE,
    sizeof(DHCP4_SERVICE),
    sizeof(DHCP4_INSTANCE),
    OFFSET_OF(DHCP4_INSTANCE, Protocol),
    DHCP4_TICK,
    Dhcp4OnFrame,
    Dhcp4Tick,
    nullptr,  // the link is configured only while a child runs the client
    nullptr,
    Dhcp4InitChild,
    ResetChild,
};

EFI_STATUS EFIAPI Dhcp4Entry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  return ServiceDriverInstall(ImageHandle, SystemTable, &gDriver);
}
