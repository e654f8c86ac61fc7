// EFI_ACPI_TABLE_PROTOCOL over the ACPI tables the firmware published, written in UEFI terms. It takes over the
// root pointer: the tables the old root table listed stay listed, and from then on the service keeps its own
// XSDT and a revision 2 RSDP under the ACPI 2.0 GUID, both rewritten (checksums and all) on every change.
#pragma once

#include <Uefi.h>

// Installs the protocol on *Handle (a new handle, returned there, when it is NULL). EFI_NOT_FOUND when the
// machine has no ACPI root pointer: a machine without ACPI gets no ACPI tables from its drivers either.
EFI_STATUS AcpiTableProtocolInstall(IN EFI_SYSTEM_TABLE *SystemTable, IN OUT EFI_HANDLE *Handle);
