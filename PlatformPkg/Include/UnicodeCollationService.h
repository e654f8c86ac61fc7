// The Unicode collation protocol (version 2, language "en"), written in UEFI terms so that the host
// firmware and a driver for real firmware carry the same code.
#pragma once

#include <Uefi.h>

// Installs the protocol on a new handle (returned in *Handle) of the machine whose boot services are given.
EFI_STATUS UnicodeCollationInstall(IN EFI_BOOT_SERVICES *BootServices, OUT EFI_HANDLE *Handle);
