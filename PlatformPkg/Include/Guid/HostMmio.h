// The route by which image code reaches hostfw's memory-mapped device models. hostfw installs this table in
// the system configuration table before it starts any image; the host variant of the images' IoLib finds it
// there. Real firmware has no such table: there, memory-mapped I/O is a plain volatile access.
#pragma once

#include <Uefi.h>

struct VYX_HOST_MMIO_TABLE {
  UINT32 Revision;
  // Width is the access size in bytes: 1, 2, 4 or 8. A read of an address no model claims returns all ones.
  UINT64(EFIAPI *Read)(UINTN Address, UINTN Width);
  VOID(EFIAPI *Write)(UINTN Address, UINTN Width, UINT64 Value);
};

inline constexpr UINT32 VYX_HOST_MMIO_TABLE_REVISION = 1;

inline constinit EFI_GUID gVyxHostMmioTableGuid = {
    0x6f1c2d8e, 0x5a43, 0x4b7e, {0x9c, 0x21, 0x3d, 0x84, 0x0f, 0x6a, 0xb2, 0x57}};
