// EFI_DECOMPRESS_PROTOCOL for the UEFI specification's compressed format, written in UEFI terms so that the
// host firmware and the complement on real firmware carry the same decoder.
#pragma once

#include <Protocol/Decompress.h>

// The protocol's table; it holds no state (each call keeps its state in the caller's scratch buffer).
EFI_DECOMPRESS_PROTOCOL *PlatformDecompressProtocol();

// Installs the protocol on *Handle, or on a new handle (returned in *Handle) when it is NULL, of the machine
// whose boot services are given.
EFI_STATUS DecompressInstall(IN EFI_BOOT_SERVICES *BootServices, IN OUT EFI_HANDLE *Handle);
