// EFI_PCI_IO_PROTOCOL for one function behind a root bridge: its configuration space (4 KiB for a PCI
// Express function, 256 bytes otherwise) and its location. The function's BARs are not modelled, so its
// memory and I/O accesses are unsupported.
#pragma once

#include <Protocol/PciIo.h>

#include "Devices/Common/BoundProtocol.h"
#include "Devices/Pci/PciRootBridge.h"

namespace hostfw::pci {

class PciIoFunction {
 public:
  PciIoFunction(PciRootBridge &bridge, const PciFunction &function);
  PciIoFunction(const PciIoFunction &) = delete;
  PciIoFunction &operator=(const PciIoFunction &) = delete;

  EFI_PCI_IO_PROTOCOL *Protocol() { return &protocol_.protocol; }
  const PciFunction &Function() const { return function_; }

 private:
  static EFI_STATUS EFIAPI PollIoMem(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                     UINT64 Offset, UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64 *Result);
  static EFI_STATUS EFIAPI IoMem(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                 UINT64 Offset, UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI ConfigRead(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                      UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI ConfigWrite(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                       UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI GetLocation(EFI_PCI_IO_PROTOCOL *This, UINTN *SegmentNumber, UINTN *BusNumber,
                                       UINTN *DeviceNumber, UINTN *FunctionNumber);
  EFI_STATUS Config(bool write, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset, UINTN count, VOID *buffer);

  PciRootBridge &bridge_;
  const PciFunction &function_;
  BoundProtocol<EFI_PCI_IO_PROTOCOL, PciIoFunction> protocol_{};
};

}  // namespace hostfw::pci
