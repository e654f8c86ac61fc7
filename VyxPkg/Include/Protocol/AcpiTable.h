// EFI_ACPI_TABLE_PROTOCOL: adds a table to the ACPI tables the firmware publishes (it is copied, its checksum set
// and it is listed in the root table) and takes it away again by the key it was given.
#pragma once

#include <Uefi.h>

struct EFI_ACPI_TABLE_PROTOCOL;

using EFI_ACPI_TABLE_INSTALL_ACPI_TABLE = EFI_STATUS(EFIAPI *)(IN EFI_ACPI_TABLE_PROTOCOL *This,
                                                               IN VOID *AcpiTableBuffer, IN UINTN AcpiTableBufferSize,
                                                               OUT UINTN *TableKey);
using EFI_ACPI_TABLE_UNINSTALL_ACPI_TABLE = EFI_STATUS(EFIAPI *)(IN EFI_ACPI_TABLE_PROTOCOL *This, IN UINTN TableKey);

struct EFI_ACPI_TABLE_PROTOCOL {
  EFI_ACPI_TABLE_INSTALL_ACPI_TABLE InstallAcpiTable;
  EFI_ACPI_TABLE_UNINSTALL_ACPI_TABLE UninstallAcpiTable;
};

inline constinit EFI_GUID gEfiAcpiTableProtocolGuid = {
    0xffe06bdd, 0x6107, 0x46a6, {0x7b, 0xb2, 0x5a, 0x9c, 0x7e, 0xc5, 0x27, 0x5c}};
