// EFI_CPU_IO2_PROTOCOL: the processor's memory and I/O spaces, in units of a width, one after another, repeated at
// one place (FIFO) or filled from one value.
#pragma once

#include <Uefi.h>

struct EFI_CPU_IO2_PROTOCOL;

enum EFI_CPU_IO_PROTOCOL_WIDTH : UINT32 {
  EfiCpuIoWidthUint8,
  EfiCpuIoWidthUint16,
  EfiCpuIoWidthUint32,
  EfiCpuIoWidthUint64,
  EfiCpuIoWidthFifoUint8,
  EfiCpuIoWidthFifoUint16,
  EfiCpuIoWidthFifoUint32,
  EfiCpuIoWidthFifoUint64,
  EfiCpuIoWidthFillUint8,
  EfiCpuIoWidthFillUint16,
  EfiCpuIoWidthFillUint32,
  EfiCpuIoWidthFillUint64,
  EfiCpuIoWidthMaximum
};

using EFI_CPU_IO_PROTOCOL_IO_MEM = EFI_STATUS(EFIAPI *)(IN EFI_CPU_IO2_PROTOCOL *This,
                                                        IN EFI_CPU_IO_PROTOCOL_WIDTH Width, IN UINT64 Address,
                                                        IN UINTN Count, IN OUT VOID *Buffer);

struct EFI_CPU_IO_PROTOCOL_ACCESS {
  EFI_CPU_IO_PROTOCOL_IO_MEM Read;
  EFI_CPU_IO_PROTOCOL_IO_MEM Write;
};

struct EFI_CPU_IO2_PROTOCOL {
  EFI_CPU_IO_PROTOCOL_ACCESS Mem;
  EFI_CPU_IO_PROTOCOL_ACCESS Io;
};
static_assert(sizeof(EFI_CPU_IO2_PROTOCOL) == 4 * sizeof(VOID *));

inline constinit EFI_GUID gEfiCpuIo2ProtocolGuid = {
    0xad61f191, 0xae5f, 0x4c0e, {0xb9, 0xfa, 0xe8, 0x69, 0xd2, 0x88, 0xc6, 0x4f}};
