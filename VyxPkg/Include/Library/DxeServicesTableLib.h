// The DXE services table, found in the system configuration table by the image's constructors.
#pragma once

#include <Uefi.h>
#include <Guid/DxeServices.h>

extern EFI_DXE_SERVICES *gDS;

// Finds the table; a missing table is an assertion, reported with its status.
EFI_STATUS EFIAPI DxeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
