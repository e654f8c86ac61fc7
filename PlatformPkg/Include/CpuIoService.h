// EFI_CPU_IO2_PROTOCOL for firmware that has none: memory accesses only to RAM that the memory map lists
// (loader, boot and runtime services, conventional and ACPI memory), so that no access reaches a hole or a
// device; anything else, and every I/O port access, is refused with EFI_UNSUPPORTED.
#pragma once

#include <Uefi.h>

#include <Protocol/CpuIo2.h>

// Installs the protocol on a new handle.
EFI_STATUS CpuIoInstall(IN EFI_BOOT_SERVICES *BootServices, OUT EFI_HANDLE *Handle);
