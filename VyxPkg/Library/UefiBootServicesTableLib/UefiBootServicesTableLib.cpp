// The table-access globals; each image's start-up sets them before its code runs.
#include <Library/UefiBootServicesTableLib.h>
#include <Library/DebugLib.h>

constinit EFI_HANDLE gImageHandle = nullptr;
constinit EFI_SYSTEM_TABLE *gST = nullptr;
constinit EFI_BOOT_SERVICES *gBS = nullptr;

EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  gImageHandle = ImageHandle;
  ASSERT_NOT_NULL(gImageHandle);
  gST = SystemTable;
  ASSERT_NOT_NULL(gST);
  gBS = SystemTable->BootServices;
  ASSERT_NOT_NULL(gBS);
  return EFI_SUCCESS;
}
