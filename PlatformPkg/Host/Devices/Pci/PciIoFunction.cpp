/*
 * Gives one PCI function its own PCI I/O protocol by handing configuration accesses to the root
 * bridge with the function's address filled in. The static entry points recover their object from
 * the protocol pointer; reads and writes then meet in Config, which checks the range before
 * calling the bridge.
 */
#include "Devices/Pci/PciIoFunction.h"

namespace hostfw::pci {
namespace {

PciIoFunction &Owner(EFI_PCI_IO_PROTOCOL *This) {
  return BoundProtocol<EFI_PCI_IO_PROTOCOL, PciIoFunction>::From(This);
}

}  // namespace

// Bridge and function are kept by reference, so both must outlive this object. The owner set at
// the end is what the entry points rely on to find their way back from the protocol.
PciIoFunction::PciIoFunction(PciRootBridge &bridge, const PciFunction &function)
    : bridge_(bridge), function_(function) {
  protocol_.protocol.PollMem = PollIoMem;
  protocol_.protocol.PollIo = PollIoMem;
  protocol_.protocol.Mem = {IoMem, IoMem};
  protocol_.protocol.Io = {IoMem, IoMem};
  protocol_.protocol.Pci = {ConfigRead, ConfigWrite};
  protocol_.protocol.GetLocation = GetLocation;
  protocol_.owner = this;
}

EFI_STATUS EFIAPI PciIoFunction::PollIoMem(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_WIDTH, UINT8, UINT64, UINT64,
                                           UINT64, UINT64, UINT64 *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI PciIoFunction::IoMem(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_WIDTH, UINT8, UINT64, UINTN, VOID *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS PciIoFunction::Config(bool write, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset, UINTN count,
                                 VOID *buffer) {
  ElementWalk walk{};
  UINT64 span = 0;
  // Fill widths are refused before WalkOf is asked, so they never reach the bridge.
  if (buffer == nullptr || width >= EfiPciIoWidthFillUint8 || !WalkOf(width, walk) || !SpanOf(walk, count, span)) {
    return EFI_INVALID_PARAMETER;
  }
  // The stored length picks the limit: 64 bytes still give a 256-byte space, while 4096 bytes give
  // the extended one.
  const UINT64 size = function_.config.size() > kConfigSpaceSize ? kExtendedConfigSpaceSize : kConfigSpaceSize;
  // Testing the offset first keeps the subtraction from wrapping. In a 256-byte space, 4 bytes at
  // 0xFC fit, but 4 bytes at 0xFE exceed the 2 that are left.
  if (offset >= size || span > size - offset) {
    return EFI_UNSUPPORTED;
  }
  return bridge_.ConfigAccess(write, walk, function_.bus, function_.device, function_.function, offset, count, buffer);
}

EFI_STATUS EFIAPI PciIoFunction::ConfigRead(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                            UINTN Count, VOID *Buffer) {
  return Owner(This).Config(false, Width, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciIoFunction::ConfigWrite(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                             UINTN Count, VOID *Buffer) {
  return Owner(This).Config(true, Width, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciIoFunction::GetLocation(EFI_PCI_IO_PROTOCOL *This, UINTN *SegmentNumber, UINTN *BusNumber,
                                             UINTN *DeviceNumber, UINTN *FunctionNumber) {
  if (SegmentNumber == nullptr || BusNumber == nullptr || DeviceNumber == nullptr || FunctionNumber == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const PciFunction &function = Owner(This).function_;
  *SegmentNumber = function.segment;
  *BusNumber = function.bus;
  *DeviceNumber = function.device;
  *FunctionNumber = function.function;
  return EFI_SUCCESS;
}

}  // namespace hostfw::pci
