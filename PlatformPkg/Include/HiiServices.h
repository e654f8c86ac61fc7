// The HII database, string and configuration-routing protocols, written in UEFI terms so that the
// host firmware and a driver for real firmware carry the same code.
#pragma once

#include <Uefi.h>

// Installs the three protocols on a new handle (returned in *Handle) of the machine whose system
// table is given. Each call makes an independent database.
EFI_STATUS HiiServicesInstall(IN EFI_SYSTEM_TABLE *SystemTable, OUT EFI_HANDLE *Handle);
