// A PCI root bridge over the configuration spaces of one segment's functions: configuration reads and
// writes (a function that is not there reads as all ones), memory accesses inside its memory windows
// routed to the machine's MMIO bus, an I/O window with nothing on it, DMA mapping of host memory, and
// the resource descriptors of its bus range and windows.
#pragma once

#include <Protocol/PciRootBridgeIo.h>

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "Core/Machine.h"
#include "Devices/Common/BoundProtocol.h"
#include "Devices/Pci/ElementAccess.h"
#include "Devices/Pci/PciFunction.h"

namespace hostfw::pci {

struct AddressWindow {
  UINT8 type;         // ACPI_ADDRESS_SPACE_TYPE_MEM, _IO or _BUS
  UINT8 granularity;  // 32 or 64 for memory windows, else 0
  UINT64 minimum;
  UINT64 maximum;
};

class PciRootBridge {
 public:
  // The functions all belong to the segment; the bus range runs from the lowest bus of a function to the
  // highest bus behind a bridge (bus 0 alone when there is no function).
  PciRootBridge(Machine &machine, std::uint16_t segment, std::vector<PciFunction> functions);
  PciRootBridge(const PciRootBridge &) = delete;
  PciRootBridge &operator=(const PciRootBridge &) = delete;

  std::uint16_t Segment() const { return segment_; }
  const std::vector<AddressWindow> &Windows() const { return windows_; }
  const std::vector<PciFunction> &Functions() const { return functions_; }
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Protocol() { return &protocol_.protocol; }
  // PciRoot(segment), then a Pci node per bridge on the way down to the function.
  std::vector<std::uint8_t> BridgePath() const;
  std::vector<std::uint8_t> FunctionPath(const PciFunction &function) const;

  // A configuration access of count elements from register of the function, which the whole access must
  // stay inside (4 KiB); EFI_INVALID_PARAMETER otherwise.
  EFI_STATUS ConfigAccess(bool write, const ElementWalk &walk, std::uint8_t bus, std::uint8_t device,
                          std::uint8_t function, UINT64 reg, UINTN count, VOID *buffer);

 private:
  using Location = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>;

  static EFI_STATUS EFIAPI PollMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                   UINT64 Address, UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64 *Result);
  static EFI_STATUS EFIAPI PollIo(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                  UINT64 Address, UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64 *Result);
  static EFI_STATUS EFIAPI MemRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                   UINT64 Address, UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI MemWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                    UINT64 Address, UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI IoRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                  UINT64 Address, UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI IoWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                   UINT64 Address, UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI PciRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                   UINT64 Address, UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI PciWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                    UINT64 Address, UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI CopyMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                   UINT64 DestAddress, UINT64 SrcAddress, UINTN Count);
  static EFI_STATUS EFIAPI Map(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                               EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION Operation, VOID *HostAddress,
                               UINTN *NumberOfBytes, EFI_PHYSICAL_ADDRESS *DeviceAddress, VOID **Mapping);
  static EFI_STATUS EFIAPI Unmap(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, VOID *Mapping);
  static EFI_STATUS EFIAPI AllocateBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_ALLOCATE_TYPE Type,
                                          EFI_MEMORY_TYPE MemoryType, UINTN Pages, VOID **HostAddress,
                                          UINT64 Attributes);
  static EFI_STATUS EFIAPI FreeBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINTN Pages, VOID *HostAddress);
  static EFI_STATUS EFIAPI Flush(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This);
  static EFI_STATUS EFIAPI GetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINT64 *Supports, UINT64 *Attributes);
  static EFI_STATUS EFIAPI SetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINT64 Attributes, UINT64 *ResourceBase,
                                         UINT64 *ResourceLength);
  static EFI_STATUS EFIAPI Configuration(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, VOID **Resources);

  // Memory and I/O accesses: inside one window of the type, aligned to the element size.
  EFI_STATUS SpaceAccess(bool write, UINT8 type, UINT32 width, UINT64 address, UINTN count, VOID *buffer);
  EFI_STATUS Poll(UINT8 type, UINT32 width, UINT64 address, UINT64 mask, UINT64 value, UINT64 delay, UINT64 *result);
  bool InsideWindow(UINT8 type, UINT64 address, UINT64 span) const;
  const PciFunction *Behind(std::uint8_t bus) const;

  Machine &machine_;
  std::uint16_t segment_;
  std::vector<PciFunction> functions_;
  std::map<Location, PciFunction *> byLocation_;
  std::vector<AddressWindow> windows_;
  std::vector<std::uint8_t> descriptors_;
  UINT64 attributes_;
  BoundProtocol<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, PciRootBridge> protocol_{};
};

}  // namespace hostfw::pci
