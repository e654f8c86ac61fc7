/*
 * Publishes the runtime services table as gRT, which stays null until the library constructor has
 * run.
 */
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Library/DebugLib.h>

constinit EFI_RUNTIME_SERVICES *gRT = nullptr;

EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  ASSERT_NOT_NULL(SystemTable);
  gRT = SystemTable->RuntimeServices;
  ASSERT_NOT_NULL(gRT);
  return EFI_SUCCESS;
}
