// EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL: a root bridge's place, attributes and resources (its accesses are not called by
// this system yet; they keep their places).
#pragma once

#include <Uefi.h>

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL;

using EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GET_ATTRIBUTES = EFI_STATUS(EFIAPI *)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                            OUT UINT64 *Supports OPTIONAL,
                                                                            OUT UINT64 *Attributes OPTIONAL);
// Resources receives ACPI 2.0 resource descriptors ending with an end tag.
using EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION = EFI_STATUS(EFIAPI *)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                           OUT VOID **Resources);

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL {
  EFI_HANDLE ParentHandle;
  VOID *PollMem;
  VOID *PollIo;
  VOID *Mem[2];
  VOID *Io[2];
  VOID *Pci[2];
  VOID *CopyMem;
  VOID *Map;
  VOID *Unmap;
  VOID *AllocateBuffer;
  VOID *FreeBuffer;
  VOID *Flush;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GET_ATTRIBUTES GetAttributes;
  VOID *SetAttributes;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION Configuration;
  UINT32 SegmentNumber;
};
static_assert(OFFSET_OF(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, GetAttributes) == 15 * sizeof(VOID *));
static_assert(OFFSET_OF(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, SegmentNumber) == 18 * sizeof(VOID *));

inline constinit EFI_GUID gEfiPciRootBridgeIoProtocolGuid = {
    0x2f707ebb, 0x4a1a, 0x11d4, {0x9a, 0x38, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
