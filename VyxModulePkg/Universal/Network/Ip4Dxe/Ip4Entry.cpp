// The image's entry: the library constructors, then the driver binding.
#include <Library/DebugLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Ip4Service.h"

// Sets up the debug serial port, then calls both services-table constructors by hand, because gBS
// and gRT must be set before Ip4DriverInit runs; its result becomes the entry status.
EFI_STATUS EFIAPI Ip4DriverEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  const EFI_STATUS Status = DebugSerialPortSetup();
  ASSERT_EFI_ERROR(Status);
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  return Ip4DriverInit(ImageHandle);
}
