// EFI_PCI_IO_PROTOCOL: a PCI function's memory, I/O and configuration space.
#pragma once

#include <Uefi.h>

// Gives a driver access to one PCI function without knowledge of its bus addresses. Memory and I/O
// calls name a BAR and an offset within it, while configuration calls take just a register offset.
// A read or write moves Count units of the given width between the device and Buffer, and the poll
// calls repeat a read until a masked value matches or time runs out.
struct EFI_PCI_IO_PROTOCOL;

// Three groups of four, so the low two bits give the unit size as 1 << (Width & 3): FillUint32 is
// 10, 10 & 3 is 2, and the unit is 4 bytes. Plain widths advance both address and buffer, Fifo
// widths keep the device address fixed, and Fill widths repeat one buffer element.
enum EFI_PCI_IO_PROTOCOL_WIDTH : UINT32 {
  EfiPciIoWidthUint8 = 0,
  EfiPciIoWidthUint16,
  EfiPciIoWidthUint32,
  EfiPciIoWidthUint64,
  EfiPciIoWidthFifoUint8,
  EfiPciIoWidthFifoUint16,
  EfiPciIoWidthFifoUint32,
  EfiPciIoWidthFifoUint64,
  EfiPciIoWidthFillUint8,
  EfiPciIoWidthFillUint16,
  EfiPciIoWidthFillUint32,
  EfiPciIoWidthFillUint64,
  EfiPciIoWidthMaximum,
};

using EFI_PCI_IO_PROTOCOL_POLL_IO_MEM = EFI_STATUS(EFIAPI *)(IN EFI_PCI_IO_PROTOCOL *This,
                                                             IN EFI_PCI_IO_PROTOCOL_WIDTH Width, IN UINT8 BarIndex,
                                                             IN UINT64 Offset, IN UINT64 Mask, IN UINT64 Value,
                                                             IN UINT64 Delay, OUT UINT64 *Result);
using EFI_PCI_IO_PROTOCOL_IO_MEM = EFI_STATUS(EFIAPI *)(IN EFI_PCI_IO_PROTOCOL *This,
                                                        IN EFI_PCI_IO_PROTOCOL_WIDTH Width, IN UINT8 BarIndex,
                                                        IN UINT64 Offset, IN UINTN Count, IN OUT VOID *Buffer);
using EFI_PCI_IO_PROTOCOL_CONFIG = EFI_STATUS(EFIAPI *)(IN EFI_PCI_IO_PROTOCOL *This,
                                                        IN EFI_PCI_IO_PROTOCOL_WIDTH Width, IN UINT32 Offset,
                                                        IN UINTN Count, IN OUT VOID *Buffer);

using EFI_PCI_IO_PROTOCOL_GET_LOCATION = EFI_STATUS(EFIAPI *)(IN EFI_PCI_IO_PROTOCOL *This, OUT UINTN *SegmentNumber,
                                                              OUT UINTN *BusNumber, OUT UINTN *DeviceNumber,
                                                              OUT UINTN *FunctionNumber);

struct EFI_PCI_IO_PROTOCOL_ACCESS {
  EFI_PCI_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_IO_PROTOCOL_IO_MEM Write;
};

// Separate from the memory and I/O pair because configuration space has no BAR to choose.
struct EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS {
  EFI_PCI_IO_PROTOCOL_CONFIG Read;
  EFI_PCI_IO_PROTOCOL_CONFIG Write;
};

// The members left untyped are not called by this system yet; they keep their places.
struct EFI_PCI_IO_PROTOCOL {
  // Ends when (read value & Mask) == Value or when Delay, in 100 ns units, has passed; Result
  // receives the last value read.
  EFI_PCI_IO_PROTOCOL_POLL_IO_MEM PollMem;
  EFI_PCI_IO_PROTOCOL_POLL_IO_MEM PollIo;
  EFI_PCI_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_IO_PROTOCOL_ACCESS Io;
  EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS Pci;
  VOID *CopyMem;
  VOID *Map;
  VOID *Unmap;
  VOID *AllocateBuffer;
  VOID *FreeBuffer;
  VOID *Flush;
  EFI_PCI_IO_PROTOCOL_GET_LOCATION GetLocation;
  VOID *Attributes;
  VOID *GetBarAttributes;
  VOID *SetBarAttributes;
  UINT64 RomSize;
  VOID *RomImage;
};
static_assert(OFFSET_OF(EFI_PCI_IO_PROTOCOL, Pci) == 6 * sizeof(VOID *));
// RomSize is a UINT64 and counts as one of the 20 slots, which holds with 8-byte pointers.
static_assert(sizeof(EFI_PCI_IO_PROTOCOL) == 20 * sizeof(VOID *));

inline constinit EFI_GUID gEfiPciIoProtocolGuid = {
    0x4cf5b200, 0x68b8, 0x4ca5, {0x9e, 0xec, 0xb2, 0x3e, 0x3f, 0x50, 0x02, 0x9a}};
