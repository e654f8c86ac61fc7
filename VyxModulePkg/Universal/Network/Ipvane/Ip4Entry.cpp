// The image's entry: the library constructors, then the driver binding.
#include <Library/DebugLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Ip4Service.h"

EFI_STATUS EFIAPI Ip4DriverEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  const EFI_STATUS Status = DebugSerialPortSetup();
  ASSERT_EFI_ERROR(Status);
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  // The configuration forms need the HII services; a firmware without them still gets IPv4.
  VOID *Hii = nullptr;
  EFI_GUID *const kRequired[] = {&gEfiHiiDatabaseProtocolGuid, &gEfiHiiStringProtocolGuid,
                                 &gEfiHiiConfigRoutingProtocolGuid};
  bool HiiPresent = true;
  for (EFI_GUID *Guid : kRequired) {
    HiiPresent = HiiPresent && !EFI_ERROR(gBS->LocateProtocol(Guid, nullptr, &Hii));
  }
  if (HiiPresent) {
    UefiHiiServicesLibConstructor(ImageHandle, SystemTable);
  }
  return Ip4DriverInit(ImageHandle);
}
