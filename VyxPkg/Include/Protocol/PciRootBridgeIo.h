// EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL: a root bridge's place, attributes and resources, and the memory, I/O and
// configuration accesses behind it.
#pragma once

#include <Uefi.h>

// Reaches the memory, I/O and configuration space behind a PCI root bridge, with full addresses
// where the per-function protocol takes a BAR and an offset. For DMA, a driver maps host memory to
// get the address the device must use, runs the transfer, flushes posted writes and then unmaps. A
// buffer shared by processor and device for longer comes from AllocateBuffer before it is mapped,
// and is freed after it is unmapped. Attributes are set from among those that GetAttributes
// reports as supported.
struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL;

// The low two bits give the unit size and the next two the mode. FifoUint16 is 5: 5 & 3 is 1, so
// units are 2 bytes, and with a Count of 8 it moves 16 bytes through one unchanged device address.
enum EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH : UINT32 {
  EfiPciWidthUint8 = 0,
  EfiPciWidthUint16,
  EfiPciWidthUint32,
  EfiPciWidthUint64,
  EfiPciWidthFifoUint8,
  EfiPciWidthFifoUint16,
  EfiPciWidthFifoUint32,
  EfiPciWidthFifoUint64,
  EfiPciWidthFillUint8,
  EfiPciWidthFillUint16,
  EfiPciWidthFillUint32,
  EfiPciWidthFillUint64,
  EfiPciWidthMaximum,
};

// Directions are seen from the device: BusMasterRead means that the device reads host memory, as
// when a disk write is sent out. The wrong direction can leave stale data on one side if the
// mapping goes through an intermediate buffer.
enum EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION : UINT32 {
  EfiPciOperationBusMasterRead = 0,
  EfiPciOperationBusMasterWrite,
  // For memory that both sides use while it stays mapped, such as a command ring; the buffer must
  // come from AllocateBuffer.
  EfiPciOperationBusMasterCommonBuffer,
  // The 64-bit forms are for devices that can address memory above 4 GB; the forms before them
  // assume a device limited to 32-bit addresses.
  EfiPciOperationBusMasterRead64,
  EfiPciOperationBusMasterWrite64,
  EfiPciOperationBusMasterCommonBuffer64,
  EfiPciOperationMaximum,
};

// A configuration address: Bus << 24 | Device << 16 | Function << 8 | Register, or with ExtendedRegister (bits
// 63:32) not zero, the register of the extended space that it names.
#define EFI_PCI_ADDRESS(Bus, Device, Function, Register) \
  ((UINT64(Bus) << 24) | (UINT64(Device) << 16) | (UINT64(Function) << 8) | UINT64(Register))

using EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM = EFI_STATUS(EFIAPI *)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                         IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                                                         IN UINT64 Address, IN UINT64 Mask,
                                                                         IN UINT64 Value, IN UINT64 Delay,
                                                                         OUT UINT64 *Result);
using EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM = EFI_STATUS(EFIAPI *)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                    IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                                                    IN UINT64 Address, IN UINTN Count,
                                                                    IN OUT VOID *Buffer);
using EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_COPY_MEM = EFI_STATUS(EFIAPI *)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                      IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                                                      IN UINT64 DestAddress, IN UINT64 SrcAddress,
                                                                      IN UINTN Count);
using EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_MAP = EFI_STATUS(EFIAPI *)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                 IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION Operation,
                                                                 IN VOID *HostAddress, IN OUT UINTN *NumberOfBytes,
                                                                 OUT EFI_PHYSICAL_ADDRESS *DeviceAddress,
                                                                 OUT VOID **Mapping);
using EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_UNMAP = EFI_STATUS(EFIAPI *)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                   IN VOID *Mapping);
using EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ALLOCATE_BUFFER = EFI_STATUS(EFIAPI *)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                             IN EFI_ALLOCATE_TYPE Type,
                                                                             IN EFI_MEMORY_TYPE MemoryType,
                                                                             IN UINTN Pages, OUT VOID **HostAddress,
                                                                             IN UINT64 Attributes);
using EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FREE_BUFFER = EFI_STATUS(EFIAPI *)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                         IN UINTN Pages, IN VOID *HostAddress);
using EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FLUSH = EFI_STATUS(EFIAPI *)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This);
using EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GET_ATTRIBUTES = EFI_STATUS(EFIAPI *)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                            OUT UINT64 *Supports OPTIONAL,
                                                                            OUT UINT64 *Attributes OPTIONAL);
using EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_SET_ATTRIBUTES = EFI_STATUS(EFIAPI *)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                            IN UINT64 Attributes,
                                                                            IN OUT UINT64 *ResourceBase OPTIONAL,
                                                                            IN OUT UINT64 *ResourceLength OPTIONAL);
// Resources receives ACPI 2.0 resource descriptors ending with an end tag.
using EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION = EFI_STATUS(EFIAPI *)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                           OUT VOID **Resources);

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Write;
};

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL {
  EFI_HANDLE ParentHandle;
  // Reads at least once, then repeats until (read value & Mask) == Value or Delay, in 100 ns
  // units, has passed.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM PollMem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM PollIo;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Io;
  // Address is built by EFI_PCI_ADDRESS here: bus 1, device 2, function 0, register 0x10 gives
  // 0x01020010. Registers above 0xFF don't fit its low byte and go in bits 63:32.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Pci;
  // Copies within the bridge's memory space, from one PCI address to another; Count is in units of
  // Width, not in bytes.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_COPY_MEM CopyMem;
  // NumberOfBytes may come back smaller than requested, and then just that part is mapped and the
  // rest needs further transfers. The device must be given DeviceAddress, which can differ from
  // HostAddress, and Mapping is kept for Unmap.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_MAP Map;
  // Call it before the processor reads what a device wrote under BusMasterWrite, as the data may
  // not reach the host buffer until then.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_UNMAP Unmap;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ALLOCATE_BUFFER AllocateBuffer;
  // Takes the address and page count of the matching AllocateBuffer call.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FREE_BUFFER FreeBuffer;
  // Pushes posted writes from devices through to system memory; it doesn't replace Unmap.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FLUSH Flush;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GET_ATTRIBUTES GetAttributes;
  // ResourceBase and ResourceLength are needed for the memory attributes that act on a range:
  // write combine, cached and disable. They come back with the range really changed, which may be
  // larger than the one requested.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_SET_ATTRIBUTES SetAttributes;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION Configuration;
  // Bus numbers are unique only within a segment, so a function's full location needs this value
  // too.
  UINT32 SegmentNumber;
};
static_assert(OFFSET_OF(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Pci) == 7 * sizeof(VOID *));
// Pci ends at slot 9; CopyMem, Map, Unmap, AllocateBuffer, FreeBuffer and Flush fill slots 9 to
// 14, which puts GetAttributes at 15.
static_assert(OFFSET_OF(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, GetAttributes) == 15 * sizeof(VOID *));
static_assert(OFFSET_OF(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, SegmentNumber) == 18 * sizeof(VOID *));

// Attributes a root bridge may support.
#define EFI_PCI_ATTRIBUTE_ISA_MOTHERBOARD_IO 0x0001
// I/O ports 0x100 to 0x3FF, decoded with 10 address bits, so that 0x778 is an alias of 0x378.
#define EFI_PCI_ATTRIBUTE_ISA_IO 0x0002
#define EFI_PCI_ATTRIBUTE_VGA_PALETTE_IO 0x0004
// The legacy frame buffer at 0xA0000 to 0xBFFFF.
#define EFI_PCI_ATTRIBUTE_VGA_MEMORY 0x0008
#define EFI_PCI_ATTRIBUTE_VGA_IO 0x0010
#define EFI_PCI_ATTRIBUTE_MEMORY_WRITE_COMBINE 0x0080
#define EFI_PCI_ATTRIBUTE_MEMORY_CACHED 0x0800
#define EFI_PCI_ATTRIBUTE_MEMORY_DISABLE 0x1000
// The bridge can pass addresses wider than 32 bits, which DMA above 4 GB depends on.
#define EFI_PCI_ATTRIBUTE_DUAL_ADDRESS_CYCLE 0x8000

inline constinit EFI_GUID gEfiPciRootBridgeIoProtocolGuid = {
    0x2f707ebb, 0x4a1a, 0x11d4, {0x9a, 0x38, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
