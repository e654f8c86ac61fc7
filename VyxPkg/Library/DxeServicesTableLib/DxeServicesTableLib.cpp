/*
 * Looks up the DXE services table among the configuration tables and publishes it as gDS, which
 * may be used only after the constructor has run.
 */
#include <Library/DxeServicesTableLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiLib.h>

constinit EFI_DXE_SERVICES *gDS = nullptr;

EFI_STATUS EFIAPI DxeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  (void)SystemTable;
  VOID *Table = nullptr;
  const EFI_STATUS Status = FindConfigurationTable(&gEfiDxeServicesTableGuid, &Table);
  ASSERT_EFI_ERROR(Status);
  gDS = static_cast<EFI_DXE_SERVICES *>(Table);
  ASSERT_NOT_NULL(gDS);
  return Status;
}
