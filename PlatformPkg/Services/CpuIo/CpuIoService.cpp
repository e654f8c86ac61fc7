/*
 * Serves memory reads and writes after checking the whole address range against the current memory
 * map. MemRead and MemWrite meet in Access, which validates width, alignment and range, asks
 * CheckRam, and copies only when that succeeds. The boot services pointer is shared by the module,
 * so CpuIoInstall must run before any access.
 */
#include <CpuIoService.h>

namespace {

constinit EFI_BOOT_SERVICES *mBootServices = nullptr;

BOOLEAN IsRam(IN UINT32 Type) {
  switch (Type) {
    case EfiLoaderCode:
    case EfiLoaderData:
    case EfiBootServicesCode:
    case EfiBootServicesData:
    case EfiRuntimeServicesCode:
    case EfiRuntimeServicesData:
    case EfiConventionalMemory:
    case EfiACPIReclaimMemory:
    case EfiACPIMemoryNVS:
      return TRUE;
    default:
      return FALSE;
  }
}

// Whether [Start, End) lies in RAM descriptors of the current memory map, one after another.
EFI_STATUS CheckRam(IN UINT64 Start, IN UINT64 End) {
  UINTN Size = 0;
  UINTN Key = 0;
  UINTN DescriptorSize = 0;
  UINT32 Version = 0;
  // Called without a buffer just to learn the size, so EFI_BUFFER_TOO_SMALL is the answer that
  // lets the check go on.
  EFI_STATUS Status = mBootServices->GetMemoryMap(&Size, nullptr, &Key, &DescriptorSize, &Version);
  if (Status != EFI_BUFFER_TOO_SMALL || DescriptorSize < sizeof(EFI_MEMORY_DESCRIPTOR)) {
    return EFI_UNSUPPORTED;
  }
  // Room for the descriptors the allocation itself may add.
  Size += 4 * DescriptorSize;
  VOID *Map = nullptr;
  if (EFI_ERROR(mBootServices->AllocatePool(EfiBootServicesData, Size, &Map))) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status =
      mBootServices->GetMemoryMap(&Size, static_cast<EFI_MEMORY_DESCRIPTOR *>(Map), &Key, &DescriptorSize, &Version);
  const UINTN Count = EFI_ERROR(Status) ? 0 : Size / DescriptorSize;
  UINT64 Cursor = Start;
  // Each round finds a RAM descriptor that holds Cursor and jumps to its end, so the map need not
  // be sorted. With RAM at [0x1000, 0x3000) and [0x3000, 0x4000), an access to [0x2FF8, 0x3008)
  // moves Cursor to 0x3000, then to 0x4000, and passes; a hole stops the walk.
  for (UINTN Round = 0; Round <= Count && Cursor < End; Round++) {
    BOOLEAN Advanced = FALSE;
    for (UINTN Index = 0; Index < Count && !Advanced; Index++) {
      // Steps by the DescriptorSize the firmware reports, which may be larger than the structure.
      const auto *Descriptor =
          reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(static_cast<UINT8 *>(Map) + Index * DescriptorSize);
      const UINT64 Bytes = Descriptor->NumberOfPages << EFI_PAGE_SHIFT;
      // The first comparison keeps the subtraction in the second from wrapping.
      if (IsRam(Descriptor->Type) && Cursor >= Descriptor->PhysicalStart &&
          Cursor - Descriptor->PhysicalStart < Bytes) {
        Cursor = Descriptor->PhysicalStart + Bytes;
        Advanced = TRUE;
      }
    }
    if (!Advanced) {
      break;
    }
  }
  mBootServices->FreePool(Map);
  // A failed second GetMemoryMap leaves Count at 0, so the walk ends at once and its status is
  // returned after the buffer is freed.
  return EFI_ERROR(Status) ? Status : (Cursor >= End ? EFI_SUCCESS : EFI_UNSUPPORTED);
}

EFI_STATUS Access(IN BOOLEAN Write, IN EFI_CPU_IO_PROTOCOL_WIDTH Width, IN UINT64 Address, IN UINTN Count,
                  IN OUT VOID *Buffer) {
  if (Buffer == nullptr || Width >= EfiCpuIoWidthMaximum) {
    return EFI_INVALID_PARAMETER;
  }
  // The widths come in groups of four, so the low two bits give the size: EfiCpuIoWidthFifoUint32
  // is 6, 6 & 3 is 2, and the unit is 4 bytes.
  const UINT64 Unit = UINT64(1) << (Width & 3);
  // Fifo widths keep the address still and Fill widths keep the buffer still; the other side
  // advances.
  const BOOLEAN Fifo = Width >= EfiCpuIoWidthFifoUint8 && Width <= EfiCpuIoWidthFifoUint64;
  const BOOLEAN Fill = Width >= EfiCpuIoWidthFillUint8;
  if ((Address & (Unit - 1)) != 0) {
    return EFI_UNSUPPORTED;
  }
  if (Count == 0) {
    return EFI_SUCCESS;
  }
  // Divides instead of multiplying so that Count * Unit cannot overflow below. Fifo is exempt
  // because it touches a single unit however large Count is.
  if (!Fifo && Count > (~UINT64(0) - Address) / Unit) {
    return EFI_UNSUPPORTED;
  }
  const UINT64 Span = Fifo ? Unit : Count * Unit;
  if (Span > ~UINT64(0) - Address) {
    return EFI_UNSUPPORTED;
  }
  const EFI_STATUS Status = CheckRam(Address, Address + Span);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Copying by bytes means Buffer needs no alignment; the target is RAM by now, where the access
  // size makes no difference.
  auto *Data = static_cast<volatile UINT8 *>(Buffer);
  for (UINTN Index = 0; Index < Count; Index++) {
    auto *Place = reinterpret_cast<volatile UINT8 *>(UINTN(Address + (Fifo ? 0 : Index * Unit)));
    volatile UINT8 *Value = Data + (Fill ? 0 : Index * Unit);
    for (UINT64 Byte = 0; Byte < Unit; Byte++) {
      if (Write) {
        Place[Byte] = Value[Byte];
      } else {
        Value[Byte] = Place[Byte];
      }
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MemRead(IN EFI_CPU_IO2_PROTOCOL *This, IN EFI_CPU_IO_PROTOCOL_WIDTH Width, IN UINT64 Address,
                          IN UINTN Count, IN OUT VOID *Buffer) {
  return This == nullptr ? EFI_INVALID_PARAMETER : Access(FALSE, Width, Address, Count, Buffer);
}

EFI_STATUS EFIAPI MemWrite(IN EFI_CPU_IO2_PROTOCOL *This, IN EFI_CPU_IO_PROTOCOL_WIDTH Width, IN UINT64 Address,
                           IN UINTN Count, IN OUT VOID *Buffer) {
  return This == nullptr ? EFI_INVALID_PARAMETER : Access(TRUE, Width, Address, Count, Buffer);
}

// Port I/O is not offered: AArch64 has no port space, and an unknown port of a real machine is no place to write.
EFI_STATUS EFIAPI NoPorts(IN EFI_CPU_IO2_PROTOCOL *, IN EFI_CPU_IO_PROTOCOL_WIDTH, IN UINT64, IN UINTN, IN OUT VOID *) {
  return EFI_UNSUPPORTED;
}

constinit EFI_CPU_IO2_PROTOCOL mCpuIo = {{MemRead, MemWrite}, {NoPorts, NoPorts}};

}  // namespace

EFI_STATUS CpuIoInstall(IN EFI_BOOT_SERVICES *BootServices, OUT EFI_HANDLE *Handle) {
  // One pointer serves the module, so a later installation replaces it for earlier handles too.
  mBootServices = BootServices;
  *Handle = nullptr;
  return BootServices->InstallProtocolInterface(Handle, &gEfiCpuIo2ProtocolGuid, EFI_NATIVE_INTERFACE, &mCpuIo);
}
