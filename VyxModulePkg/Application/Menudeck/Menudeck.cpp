// The boot menu application: the firmware services it needs, its form libraries, the front page, and the
// tear-down of what the libraries installed, so that a second start in the same boot installs them afresh.
#include <Library/BootMaintenanceManagerUiLib.h>
#include <Library/BootManagerUiLib.h>
#include <Library/DebugLib.h>
#include <Library/DeviceManagerUiLib.h>
#include <Library/DxeServicesTableLib.h>
#include <Library/FileExplorerLib.h>
#include <Library/HobLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "FrontPage.h"

namespace {

using Constructor = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

constexpr Constructor kConstructors[] = {
    UefiBootServicesTableLibConstructor, UefiRuntimeServicesTableLibConstructor,
    UefiHiiServicesLibConstructor,       DxeServicesTableLibConstructor,
    FileExplorerLibConstructor,          DeviceManagerUiLibConstructor,
    BootManagerUiLibConstructor,         BootMaintenanceManagerUiLibConstructor,
};
constexpr Constructor kDestructors[] = {BootMaintenanceManagerUiLibDestructor, BootManagerUiLibDestructor,
                                        DeviceManagerUiLibDestructor, FileExplorerLibDestructor};

}  // namespace

EFI_STATUS EFIAPI MenudeckEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  const EFI_STATUS Status = DebugSerialPortSetup();
  ASSERT_EFI_ERROR(Status);
  for (Constructor Run : kConstructors) {
    const EFI_STATUS Built = Run(ImageHandle, SystemTable);
    ASSERT_EFI_ERROR(Built);
  }
  LocateHobList();
  RunFrontPage();
  for (Constructor Run : kDestructors) {
    Run(ImageHandle, SystemTable);
  }
  return EFI_SUCCESS;
}
