/*
 * Emulates a PCI root bridge for one segment on top of stored configuration bytes and the
 * machine's MMIO bus. The static protocol entry points recover the bridge from the protocol
 * pointer and mostly forward to shared helpers: configuration accesses go to ConfigAccess, memory
 * and I/O accesses to SpaceAccess, which Poll and CopyMem also use one element at a time. The
 * constructor sorts the functions, indexes them and derives the windows; the index and the
 * resource descriptors depend on those staying put afterwards.
 */
#include "Devices/Pci/PciRootBridge.h"

#include <IndustryStandard/Acpi.h>

#include <algorithm>
#include <cstring>

#include "Devices/DevicePaths/DevicePathBuilder.h"

namespace hostfw::pci {
namespace {

// Windows shaped like those of the QEMU virt machine's host bridge; the debug UART lies in the first.
constexpr AddressWindow kMemory32 = {ACPI_ADDRESS_SPACE_TYPE_MEM, 32, 0x10000000, 0x3EFEFFFF};
constexpr AddressWindow kMemory64 = {ACPI_ADDRESS_SPACE_TYPE_MEM, 64, 0x8000000000, 0xFFFFFFFFFF};
constexpr AddressWindow kIo = {ACPI_ADDRESS_SPACE_TYPE_IO, 0, 0x0000, 0xFFFF};
// The one list of what this bridge accepts: it is the initial attribute set, the answer to
// Supports, and the mask that SetAttributes and AllocateBuffer check requests against.
constexpr UINT64 kSupportedAttributes =
    EFI_PCI_ATTRIBUTE_MEMORY_WRITE_COMBINE | EFI_PCI_ATTRIBUTE_MEMORY_CACHED | EFI_PCI_ATTRIBUTE_DUAL_ADDRESS_CYCLE;
// Highest address allowed for a buffer whose user has not asked for dual address cycles.
constexpr UINT64 kBelow4G = 0xFFFFFFFF;
constexpr unsigned kPollStepMicroseconds = 10;

PciRootBridge &Bridge(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This) {
  return BoundProtocol<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, PciRootBridge>::From(This);
}

void AppendDescriptor(std::vector<std::uint8_t> &bytes, const AddressWindow &window) {
  EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR descriptor{};
  descriptor.Desc = ACPI_ADDRESS_SPACE_DESCRIPTOR;
  // The length field leaves out the descriptor's own first 3 bytes, the tag and this 16-bit
  // length.
  descriptor.Len = sizeof descriptor - 3;
  descriptor.ResType = window.type;
  descriptor.AddrSpaceGranularity = window.granularity;
  descriptor.AddrRangeMin = window.minimum;
  descriptor.AddrRangeMax = window.maximum;
  // Both ends are inclusive, hence the extra 1: the I/O window 0 to 0xFFFF has length 0x10000.
  descriptor.AddrLen = window.maximum - window.minimum + 1;
  const auto *raw = reinterpret_cast<const std::uint8_t *>(&descriptor);
  bytes.insert(bytes.end(), raw, raw + sizeof descriptor);
}

}  // namespace

PciRootBridge::PciRootBridge(Machine &machine, std::uint16_t segment, std::vector<PciFunction> functions)
    : machine_(machine), segment_(segment), functions_(std::move(functions)), attributes_(kSupportedAttributes) {
  // Sorting must come before the loop that stores pointers to the elements, since it moves them.
  // For the same reason functions_ must not be reordered or grow later. As all functions share a
  // segment, the first one then has the lowest bus.
  std::sort(functions_.begin(), functions_.end());
  std::uint8_t lowest = functions_.empty() ? 0 : functions_.front().bus;
  std::uint8_t highest = lowest;
  for (PciFunction &function : functions_) {
    byLocation_[{function.bus, function.device, function.function}] = &function;
    highest = std::max(highest, function.bus);
    // A bridge claims its subordinate bus even if no function was found there. Functions on buses
    // 0 and 1 with a bridge whose subordinate bus is 4 give the range 0 to 4.
    if (auto buses = function.BusesBehind()) {
      highest = std::max(highest, buses->second);
    }
  }
  windows_ = {{ACPI_ADDRESS_SPACE_TYPE_BUS, 0, lowest, highest}, kMemory32, kMemory64, kIo};
  for (const AddressWindow &window : windows_) {
    AppendDescriptor(descriptors_, window);
  }
  // Closes the list with the end tag and a zero checksum byte, which is how a reader of the list
  // knows where to stop.
  descriptors_.insert(descriptors_.end(), {ACPI_END_TAG_DESCRIPTOR, 0});

  // The initializer is positional, so its entries must keep the order of the protocol structure.
  // The leading null is the parent handle.
  protocol_.protocol = {nullptr,
                        PollMem,
                        PollIo,
                        {MemRead, MemWrite},
                        {IoRead, IoWrite},
                        {PciRead, PciWrite},
                        CopyMem,
                        Map,
                        Unmap,
                        AllocateBuffer,
                        FreeBuffer,
                        Flush,
                        GetAttributes,
                        SetAttributes,
                        Configuration,
                        segment};
  protocol_.owner = this;
}

std::vector<std::uint8_t> PciRootBridge::BridgePath() const {
  return devicepaths::DevicePathBuilder().pciRoot(segment_).end();
}

// Finds the bridge whose secondary bus is the given one. The bridge must itself sit on a lower
// bus: that ignores bridges still numbered 0 and makes FunctionPath's climb end at the latest on
// bus 0. With several matches the first in sorted order wins.
const PciFunction *PciRootBridge::Behind(std::uint8_t bus) const {
  for (const PciFunction &function : functions_) {
    auto buses = function.BusesBehind();
    if (buses && buses->first == bus && function.bus < bus) {
      return &function;
    }
  }
  return nullptr;
}

std::vector<std::uint8_t> PciRootBridge::FunctionPath(const PciFunction &function) const {
  // The chain is gathered from the function upwards and written out in reverse. For 01:00.0 behind
  // a bridge at 00:1c.0 with secondary bus 1, it holds the function and then the bridge, and the
  // path becomes PciRoot, Pci(0x1C,0), Pci(0,0). If no bridge leads to the bus, the function
  // follows the root directly.
  std::vector<const PciFunction *> chain = {&function};
  // A bridge always leads to a higher bus, so the walk up ends.
  for (const PciFunction *bridge = Behind(function.bus); bridge != nullptr; bridge = Behind(bridge->bus)) {
    chain.push_back(bridge);
  }
  devicepaths::DevicePathBuilder path;
  path.pciRoot(segment_);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path.pci((*it)->device, (*it)->function);
  }
  return path.end();
}

// Serves both the root bridge's own configuration calls and those of PciIoFunction. A missing
// function is not an error; only bad arguments or a range leaving the 4 KiB space are. The
// register is tested before it is subtracted, so the remainder cannot wrap.
EFI_STATUS PciRootBridge::ConfigAccess(bool write, const ElementWalk &walk, std::uint8_t bus, std::uint8_t device,
                                       std::uint8_t function, UINT64 reg, UINTN count, VOID *buffer) {
  UINT64 span = 0;
  if (buffer == nullptr || device > 0x1F || function > 7 || !SpanOf(walk, count, span) ||
      reg >= kExtendedConfigSpaceSize || span > kExtendedConfigSpaceSize - reg) {
    return EFI_INVALID_PARAMETER;
  }
  auto found = byLocation_.find({bus, device, function});
  PciFunction *target = found == byLocation_.end() ? nullptr : found->second;
  return WalkElements(walk, reg, count, buffer, [&](UINT64 offset, std::uint8_t *element) {
    if (target == nullptr) {  // no function answers: a read sees all ones, a write goes nowhere
      if (!write) {
        std::memset(element, 0xFF, walk.size);
      }
      return EFI_SUCCESS;
    }
    // Bytes are stored as given, and the accessors of PciFunction see them at once. Writing new
    // bus numbers to a bridge thus changes the paths FunctionPath builds from then on, while the
    // bus window keeps the range computed at construction.
    std::vector<std::uint8_t> &config = target->config;
    for (unsigned i = 0; i < walk.size; ++i) {
      const std::size_t at = offset + i;
      if (write) {
        // A write past the stored bytes extends them, with zeros in the gap: one byte written at
        // 0x50 of a 64-byte config makes it 81 bytes long. A read there yields zero and leaves the
        // length alone.
        if (at >= config.size()) {
          config.resize(at + 1, 0);
        }
        config[at] = element[i];
      } else {
        element[i] = at < config.size() ? config[at] : 0;
      }
    }
    return EFI_SUCCESS;
  });
}

// The span must be at least 1, because 1 is subtracted from it; SpaceAccess returns early on a
// zero count. Comparing with the distance to the window's end avoids overflow in address + span.
// In the 32-bit window, 4 bytes at 0x3EFEFFFC fit, as 3 <= 3, while 8 bytes do not.
bool PciRootBridge::InsideWindow(UINT8 type, UINT64 address, UINT64 span) const {
  return std::any_of(windows_.begin(), windows_.end(), [&](const AddressWindow &window) {
    return window.type == type && address >= window.minimum && address <= window.maximum &&
           span - 1 <= window.maximum - address;
  });
}

EFI_STATUS PciRootBridge::SpaceAccess(bool write, UINT8 type, UINT32 width, UINT64 address, UINTN count, VOID *buffer) {
  ElementWalk walk{};
  UINT64 span = 0;
  if (buffer == nullptr || !WalkOf(width, walk) || !SpanOf(walk, count, span)) {
    return EFI_INVALID_PARAMETER;
  }
  // An empty access succeeds whatever its address, and must leave before InsideWindow sees its
  // span.
  if (count == 0) {
    return EFI_SUCCESS;
  }
  // Element sizes are powers of two, so the mask yields the misalignment: 0x10000002 with 4-byte
  // elements leaves 2 and is refused.
  if ((address & (walk.size - 1)) != 0 || !InsideWindow(type, address, span)) {
    return EFI_UNSUPPORTED;
  }
  MmioBus &bus = machine_.Bus();
  return WalkElements(walk, address, count, buffer, [&](UINT64 at, std::uint8_t *element) {
    if (type == ACPI_ADDRESS_SPACE_TYPE_IO) {  // nothing decodes I/O here: reads float high
      if (!write) {
        std::memset(element, 0xFF, walk.size);
      }
    } else if (write) {
      bus.Write(at, walk.size, LoadElement(element, walk.size));
    } else {
      StoreElement(element, walk.size, bus.Read(at, walk.size));
    }
    return EFI_SUCCESS;
  });
}

EFI_STATUS PciRootBridge::Poll(UINT8 type, UINT32 width, UINT64 address, UINT64 mask, UINT64 value, UINT64 delay,
                               UINT64 *result) {
  // Only plain widths are allowed, since the result is a single UINT64. It is cleared before the
  // first read so that the bytes above a narrower element are zero when the mask is applied.
  if (result == nullptr || width > EfiPciWidthUint64) {
    return EFI_INVALID_PARAMETER;
  }
  *result = 0;
  // Delay is in units of 100 ns; the register is read again every few microseconds until it is spent.
  for (UINT64 waited = 0;; waited += kPollStepMicroseconds * 10) {
    const EFI_STATUS status = SpaceAccess(false, type, width, address, 1, result);
    if (EFI_ERROR(status)) {
      return status;
    }
    // With no delay the register is read once and the call succeeds whether or not the value
    // matches; the caller looks at the result.
    if ((*result & mask) == value || delay == 0) {
      return EFI_SUCCESS;
    }
    // The limit is tested after the read, so the register gets a last look once the delay is
    // spent. A delay of 250 units (25 microseconds) means reads at 0, 100, 200 and 300 units, then
    // a timeout.
    if (waited >= delay) {
      return EFI_TIMEOUT;
    }
    machine_.GetEvents().Stall(kPollStepMicroseconds);
  }
}

EFI_STATUS EFIAPI PciRootBridge::PollMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                         EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINT64 Mask,
                                         UINT64 Value, UINT64 Delay, UINT64 *Result) {
  return Bridge(This).Poll(ACPI_ADDRESS_SPACE_TYPE_MEM, Width, Address, Mask, Value, Delay, Result);
}

EFI_STATUS EFIAPI PciRootBridge::PollIo(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                        EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINT64 Mask,
                                        UINT64 Value, UINT64 Delay, UINT64 *Result) {
  return Bridge(This).Poll(ACPI_ADDRESS_SPACE_TYPE_IO, Width, Address, Mask, Value, Delay, Result);
}

EFI_STATUS EFIAPI PciRootBridge::MemRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                         EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                         VOID *Buffer) {
  return Bridge(This).SpaceAccess(false, ACPI_ADDRESS_SPACE_TYPE_MEM, Width, Address, Count, Buffer);
}

EFI_STATUS EFIAPI PciRootBridge::MemWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                          EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                          VOID *Buffer) {
  return Bridge(This).SpaceAccess(true, ACPI_ADDRESS_SPACE_TYPE_MEM, Width, Address, Count, Buffer);
}

EFI_STATUS EFIAPI PciRootBridge::IoRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                        EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                        VOID *Buffer) {
  return Bridge(This).SpaceAccess(false, ACPI_ADDRESS_SPACE_TYPE_IO, Width, Address, Count, Buffer);
}

EFI_STATUS EFIAPI PciRootBridge::IoWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                         EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                         VOID *Buffer) {
  return Bridge(This).SpaceAccess(true, ACPI_ADDRESS_SPACE_TYPE_IO, Width, Address, Count, Buffer);
}

namespace {

// The register of a root-bridge configuration address: the extended one when it is given.
UINT64 RegisterOf(UINT64 address) {
  // An extended register of 0 cannot be told from none given, so the low byte decides then. A high
  // half of 0x100 selects register 0x100 whatever the low byte holds.
  const UINT64 extended = address >> 32;
  return extended != 0 ? extended : address & 0xFF;
}

}  // namespace

EFI_STATUS EFIAPI PciRootBridge::PciRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                         EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                         VOID *Buffer) {
  ElementWalk walk{};
  if (!WalkOf(Width, walk)) {
    return EFI_INVALID_PARAMETER;
  }
  // The low half packs bus, device, function and register, one byte each: 0x021F0310 is bus 2,
  // device 0x1F, function 3, register 0x10. The casts drop the extended register from the upper
  // half. ConfigAccess checks the ranges and the buffer.
  return Bridge(This).ConfigAccess(false, walk, UINT8(Address >> 24), UINT8(Address >> 16), UINT8(Address >> 8),
                                   RegisterOf(Address), Count, Buffer);
}

EFI_STATUS EFIAPI PciRootBridge::PciWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                          EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                          VOID *Buffer) {
  ElementWalk walk{};
  if (!WalkOf(Width, walk)) {
    return EFI_INVALID_PARAMETER;
  }
  return Bridge(This).ConfigAccess(true, walk, UINT8(Address >> 24), UINT8(Address >> 16), UINT8(Address >> 8),
                                   RegisterOf(Address), Count, Buffer);
}

EFI_STATUS EFIAPI PciRootBridge::CopyMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                         EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 DestAddress,
                                         UINT64 SrcAddress, UINTN Count) {
  // The other widths are refused because the element size is computed from the width by a shift,
  // where 0 to 3 give 1, 2, 4 and 8 bytes.
  if (Width > EfiPciWidthUint64) {
    return EFI_INVALID_PARAMETER;
  }
  PciRootBridge &bridge = Bridge(This);
  const UINT64 size = 1ull << Width;
  // Backwards when the destination overlaps the source from above, as a memory move does.
  const bool backwards = DestAddress > SrcAddress && DestAddress - SrcAddress < UINT64(Count) * size;
  // With 4-byte elements and a destination 4 bytes above the source, a forward copy of three would
  // overwrite the second element before reading it; going backwards reads it first. Each element
  // is checked against the windows on its own, so an error midway leaves the elements before it
  // copied.
  for (UINTN i = 0; i < Count; ++i) {
    const UINT64 step = (backwards ? Count - 1 - i : i) * size;
    UINT64 element = 0;
    EFI_STATUS status = bridge.SpaceAccess(false, ACPI_ADDRESS_SPACE_TYPE_MEM, Width, SrcAddress + step, 1, &element);
    if (!EFI_ERROR(status)) {
      status = bridge.SpaceAccess(true, ACPI_ADDRESS_SPACE_TYPE_MEM, Width, DestAddress + step, 1, &element);
    }
    if (EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

// Host memory is the devices' memory: a mapping is the buffer itself.
EFI_STATUS EFIAPI PciRootBridge::Map(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *,
                                     EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION Operation, VOID *HostAddress,
                                     UINTN *NumberOfBytes, EFI_PHYSICAL_ADDRESS *DeviceAddress, VOID **Mapping) {
  // NumberOfBytes must be given but is left unchanged, which tells the caller that the whole
  // buffer was mapped.
  if (Operation >= EfiPciOperationMaximum || HostAddress == nullptr || NumberOfBytes == nullptr ||
      DeviceAddress == nullptr || Mapping == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *DeviceAddress = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(HostAddress);
  *Mapping = HostAddress;
  return EFI_SUCCESS;
}

// Map keeps no record, so there is nothing to release or look up.
EFI_STATUS EFIAPI PciRootBridge::Unmap(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, VOID *Mapping) {
  return Mapping == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciRootBridge::AllocateBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_ALLOCATE_TYPE Type,
                                                EFI_MEMORY_TYPE MemoryType, UINTN Pages, VOID **HostAddress,
                                                UINT64 Attributes) {
  // Type only has to be one of the two accepted kinds; where the pages go is decided by the
  // attributes below.
  if (HostAddress == nullptr || (Type != AllocateAnyPages && Type != AllocateMaxAddress) ||
      (MemoryType != EfiBootServicesData && MemoryType != EfiRuntimeServicesData)) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Attributes & ~kSupportedAttributes) != 0) {
    return EFI_UNSUPPORTED;
  }
  // For AllocateMaxAddress this is the ceiling on input, and the allocator replaces it with the
  // address it found. With dual address cycles the pages may lie anywhere. The caller's pointer is
  // written only on success.
  EFI_PHYSICAL_ADDRESS address = kBelow4G;
  const bool wide = (Attributes & EFI_PCI_ATTRIBUTE_DUAL_ADDRESS_CYCLE) != 0;
  const EFI_STATUS status = Bridge(This).machine_.GetMemory().AllocatePages(
      wide ? AllocateAnyPages : AllocateMaxAddress, MemoryType, Pages, &address);
  if (!EFI_ERROR(status)) {
    *HostAddress = reinterpret_cast<VOID *>(address);
  }
  return status;
}

EFI_STATUS EFIAPI PciRootBridge::FreeBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINTN Pages, VOID *HostAddress) {
  return Bridge(This).machine_.GetMemory().FreePages(reinterpret_cast<EFI_PHYSICAL_ADDRESS>(HostAddress), Pages);
}

EFI_STATUS EFIAPI PciRootBridge::Flush(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *) {
  return EFI_SUCCESS;  // nothing is posted: every write is done when it returns
}

// Either pointer may be null when the caller wants just the other value, but not both.
EFI_STATUS EFIAPI PciRootBridge::GetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINT64 *Supports,
                                               UINT64 *Attributes) {
  if (Supports == nullptr && Attributes == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Supports != nullptr) {
    *Supports = kSupportedAttributes;
  }
  if (Attributes != nullptr) {
    *Attributes = Bridge(This).attributes_;
  }
  return EFI_SUCCESS;
}

// Replaces the whole set, so attributes left out are turned off. An unsupported bit rejects the
// request before anything changes. The resource range is ignored, and the stored value serves only
// to be reported by GetAttributes.
EFI_STATUS EFIAPI PciRootBridge::SetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINT64 Attributes, UINT64 *,
                                               UINT64 *) {
  if ((Attributes & ~kSupportedAttributes) != 0) {
    return EFI_UNSUPPORTED;
  }
  Bridge(This).attributes_ = Attributes;
  return EFI_SUCCESS;
}

// Hands out the list built in the constructor: bus range, two memory windows, I/O window, end tag.
// It is not changed afterwards, so the pointer stays valid as long as the bridge lives.
EFI_STATUS EFIAPI PciRootBridge::Configuration(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, VOID **Resources) {
  if (Resources == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Resources = Bridge(This).descriptors_.data();  // the bridge's own: callers do not free it
  return EFI_SUCCESS;
}

}  // namespace hostfw::pci
