// Installs DPC_PROTOCOL on a handle of its own. The service stays for the life of the firmware: the network
// drivers locate it once at their start and call it from then on.
#include <Library/UefiBootServicesTableLib.h>

#include "DpcQueue.h"

EFI_STATUS EFIAPI DpcEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

constinit DPC_PROTOCOL gDpc = {};

}  // namespace

EFI_STATUS EFIAPI DpcEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  VOID *Existing = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(&gDpcProtocolGuid, nullptr, &Existing))) {
    return EFI_ALREADY_STARTED;
  }
  EFI_STATUS Status = DpcQueueInitialize(&gDpc);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_HANDLE Handle = nullptr;
  return gBS->InstallMultipleProtocolInterfaces(&Handle, &gDpcProtocolGuid, &gDpc, nullptr);
}
