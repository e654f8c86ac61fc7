// EFI_SMBIOS_PROTOCOL over the SMBIOS table the firmware published in the configuration table, written in
// UEFI terms. The table is the platform's, made before boot; records are read, not added or changed.
#pragma once

#include <Uefi.h>

// Installs the protocol on *Handle (a new handle, returned there, when it is NULL) of the machine whose system
// table is given.
EFI_STATUS SmbiosProtocolInstall(IN EFI_SYSTEM_TABLE *SystemTable, OUT EFI_HANDLE *Handle);
