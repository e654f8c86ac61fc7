// The driver's entry: the library constructors, then the service's start-up.
#include "Service.h"

#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

// Runs the library set-up before PcdstoreInit, which calls boot services through gBS and reads the
// HOB list. A failed serial port set-up is asserted but does not stop the driver from starting.
EFI_STATUS EFIAPI PcdstoreEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status = DebugSerialPortSetup();
  ASSERT_EFI_ERROR(Status);
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  LocateHobList();
  return PcdstoreInit(ImageHandle);
}
