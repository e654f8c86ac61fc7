// The HII database, string and configuration-routing protocols, written in UEFI terms so that the
// host firmware and a driver for real firmware carry the same code.
#pragma once

#include <Uefi.h>
#include <Protocol/HiiDatabase.h>

// Installs the three protocols on a new handle (returned in *Handle) of the machine whose system
// table is given. Each call makes an independent database, which the routing protocol reads.
EFI_STATUS HiiServicesInstall(IN EFI_SYSTEM_TABLE *SystemTable, OUT EFI_HANDLE *Handle);

// Installs configuration routing alone, on *Handle (a new handle when it is NULL), finding form sets
// through Database: for a firmware that has an HII database but no routing.
EFI_STATUS HiiConfigRoutingInstall(IN EFI_SYSTEM_TABLE *SystemTable, IN EFI_HII_DATABASE_PROTOCOL *Database,
                                   IN OUT EFI_HANDLE *Handle);
