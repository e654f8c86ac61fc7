// One item in one address space, and the root bridge that decodes an address.
#include <IndustryStandard/Acpi.h>
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Mm.h"

namespace {

// A size other than 1, 2 or 4 comes out as the 64-bit width, so callers must pass 1, 2, 4 or 8 and
// nothing is rejected here.
EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH RootBridgeWidth(UINTN Size) {
  return Size == 1   ? EfiPciWidthUint8
         : Size == 2 ? EfiPciWidthUint16
         : Size == 4 ? EfiPciWidthUint32
                     : EfiPciWidthUint64;
}

// The cast works because both protocols number their 8, 16, 32 and 64-bit widths 0 to 3 in the
// same order.
EFI_CPU_IO_PROTOCOL_WIDTH CpuIoWidth(UINTN Size) {
  return static_cast<EFI_CPU_IO_PROTOCOL_WIDTH>(RootBridgeWidth(Size));
}

BOOLEAN IsConfiguration(MmAccessType Type) {
  return Type == MmPciConfig || Type == MmPciExpressConfig;
}

// The fields are 64 bits wide so that ConfigurationAddress can shift them, Register by as much as
// 32 bits, without losing bits.
struct MM_PCI_LOCATION {
  UINT64 Register;
  UINT64 Function;
  UINT64 Device;
  UINT64 Bus;
  UINT64 Segment;
};

// Unpacks an address typed as one number. The express form has a 12-bit register, which moves each
// higher field up by 4 bits: segment 1, bus 2, device 3, function 0, register 0x10 is 0x0102030010
// in the plain form and 0x1020300010 in the express form.
MM_PCI_LOCATION Location(MmAccessType Type, UINT64 Address) {
  if (Type == MmPciExpressConfig) {
    return {Address & 0xFFF, (Address >> 12) & 0xFF, (Address >> 20) & 0xFF, (Address >> 28) & 0xFF,
            (Address >> 36) & 0xFFFF};
  }
  return {Address & 0xFF, (Address >> 8) & 0xFF, (Address >> 16) & 0xFF, (Address >> 24) & 0xFF,
          (Address >> 32) & 0xFFFF};
}

// The root bridge's configuration address: a register of 256 or more goes to the extended register field.
UINT64 ConfigurationAddress(MmAccessType Type, UINT64 Address) {
  const MM_PCI_LOCATION At = Location(Type, Address);
  // The segment is left out because the bridge the access goes through already fixes it.
  const UINT64 Base = (At.Function << 8) | (At.Device << 16) | (At.Bus << 24);
  // Bus 2, device 3, function 0, register 0x10 gives 0x02030010; register 0x100 gives
  // 0x10002030000, with the low register byte left at 0.
  return At.Register < 256 ? Base | At.Register : Base | (At.Register << 32);
}

// Whether one of the bridge's windows (of ResourceType) holds Value.
BOOLEAN Decodes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *RootBridge, UINT8 ResourceType, UINT64 Value) {
  VOID *Resources = nullptr;
  if (EFI_ERROR(RootBridge->Configuration(RootBridge, &Resources)) || Resources == nullptr) {
    return FALSE;
  }
  // The list has no count: it ends at the first descriptor with another tag, normally the ACPI end
  // tag.
  for (CONST auto *Descriptor = static_cast<CONST UINT8 *>(Resources); Descriptor[0] == ACPI_ADDRESS_SPACE_DESCRIPTOR;
       Descriptor += sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR)) {
    // Descriptors are packed bytes with no promised alignment, so each is copied out before its
    // 64-bit fields are read.
    EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR Window;
    CopyMem(&Window, Descriptor, sizeof(Window));
    // Both ends belong to the window: 0x1000-0x1FFF holds 0x1FFF but not 0x2000. Only the one
    // value is tested, not the length of an access that starts there.
    if (Window.ResType == ResourceType && Value >= Window.AddrRangeMin && Value <= Window.AddrRangeMax) {
      return TRUE;
    }
  }
  return FALSE;
}

// The MMIO and I/O spaces: the root bridge, then the CPU I/O protocol; memory-mapped I/O can still be
// reached directly, while this processor has no port space to fall back on.
EFI_STATUS DeviceAccess(CONST MM_TARGET *Target, BOOLEAN Read, UINT64 Address, UINTN Size, VOID *Buffer) {
  const BOOLEAN Mmio = Target->Type == MmMmio;
  if (EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Bridge = Target->RootBridge; Bridge != nullptr) {
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS &Space = Mmio ? Bridge->Mem : Bridge->Io;
    // An error is not returned to the caller; it only moves the access on to the next route.
    if (!EFI_ERROR((Read ? Space.Read : Space.Write)(Bridge, RootBridgeWidth(Size), Address, 1, Buffer))) {
      return EFI_SUCCESS;
    }
  }
  if (EFI_CPU_IO2_PROTOCOL *CpuIo = Target->CpuIo; CpuIo != nullptr) {
    EFI_CPU_IO_PROTOCOL_ACCESS &Space = Mmio ? CpuIo->Mem : CpuIo->Io;
    if (!EFI_ERROR((Read ? Space.Read : Space.Write)(CpuIo, CpuIoWidth(Size), Address, 1, Buffer))) {
      return EFI_SUCCESS;
    }
  }
  if (!Mmio) {
    return EFI_UNSUPPORTED;
  }
  const UINTN At = static_cast<UINTN>(Address);
  auto *Bytes = static_cast<UINT8 *>(Buffer);
  if (Read) {
    const UINT64 Value = Size == 1   ? MmioLoad8(At)
                         : Size == 2 ? MmioLoad16(At)
                         : Size == 4 ? MmioLoad32(At)
                                     : MmioLoad64(At);
    // The value is little-endian, so its first Size bytes are the ones that were read: 0x1234 with
    // Size 2 fills the buffer with 34 12.
    CopyMem(Bytes, &Value, Size);
    return EFI_SUCCESS;
  }
  // Starting from 0 keeps the upper bytes defined when fewer than 8 are copied in.
  UINT64 Value = 0;
  CopyMem(&Value, Bytes, Size);
  if (Size == 1) {
    MmioStore8(At, static_cast<UINT8>(Value));
  } else if (Size == 2) {
    MmioStore16(At, static_cast<UINT16>(Value));
  } else if (Size == 4) {
    MmioStore32(At, static_cast<UINT32>(Value));
  } else {
    MmioStore64(At, Value);
  }
  return EFI_SUCCESS;
}

}  // namespace

// Picks the route by address space: plain memory is copied directly, MMIO and I/O go to
// DeviceAccess with its fallbacks, and configuration space has the root bridge as its only route.
// Buffer is the destination when Read is set and the source otherwise, and must hold Size bytes.
EFI_STATUS MmAccess(IN CONST MM_TARGET *Target, IN BOOLEAN Read, IN UINT64 Address, IN UINTN Size,
                    IN OUT VOID *Buffer) {
  if (Target->Type == MmMemory) {
    // Memory at any address is the command's job; a bad address faults as it would on the machine.
    auto *Memory = reinterpret_cast<VOID *>(static_cast<UINTN>(Address));
    CopyMem(Read ? Buffer : Memory, Read ? Memory : Buffer, Size);
    return EFI_SUCCESS;
  }
  if (!IsConfiguration(Target->Type)) {
    return DeviceAccess(Target, Read, Address, Size, Buffer);
  }
  // The bridge is used without a null test, so a configuration target must already have one, as
  // MmSelectRootBridge gives when it finds a match.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Bridge = Target->RootBridge;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS &Space = Bridge->Pci;
  return (Read ? Space.Read : Space.Write)(Bridge, RootBridgeWidth(Size), ConfigurationAddress(Target->Type, Address),
                                           1, Buffer);
}

// EFI_SUCCESS does not mean that a bridge was found. When bridges exist but none decodes the
// address, the result is EFI_SUCCESS with *RootBridge null, so callers must look at the pointer
// too; EFI_NOT_FOUND means there are no root bridges to ask.
EFI_STATUS MmSelectRootBridge(IN MmAccessType Type, IN UINT64 Address,
                              OUT EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL **RootBridge) {
  *RootBridge = nullptr;
  if (Type == MmMemory) {
    return EFI_SUCCESS;
  }
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &Count, &Handles)) ||
      Count == 0) {
    return EFI_NOT_FOUND;
  }
  ShellPoolGuard Guard{Handles};
  const MM_PCI_LOCATION At = Location(Type, Address);
  // The first bridge that matches ends the search, and one whose protocol cannot be opened is
  // passed over.
  for (UINTN Index = 0; Index < Count && *RootBridge == nullptr; Index++) {
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Bridge = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiPciRootBridgeIoProtocolGuid,
                                      reinterpret_cast<VOID **>(&Bridge)))) {
      continue;
    }
    // Bus numbers repeat from segment to segment, so a configuration address must match the
    // bridge's segment as well as its bus window. For I/O and memory the whole address is compared
    // with the windows.
    const BOOLEAN Chosen = IsConfiguration(Type) ? Bridge->SegmentNumber == At.Segment &&
                                                       Decodes(Bridge, ACPI_ADDRESS_SPACE_TYPE_BUS, At.Bus)
                           : Type == MmIo ? Decodes(Bridge, ACPI_ADDRESS_SPACE_TYPE_IO, Address)
                                          : Decodes(Bridge, ACPI_ADDRESS_SPACE_TYPE_MEM, Address);
    if (Chosen) {
      *RootBridge = Bridge;
    }
  }
  return EFI_SUCCESS;
}
