// The runtime services of the system table, kept by the image's constructors.
#pragma once

#include <Uefi.h>

extern EFI_RUNTIME_SERVICES *gRT;

// Keeps the system table's runtime services, which must be present (assertion). Always EFI_SUCCESS.
EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
