/*
 * Follows the two linked lists of PCI capabilities inside byte copies of configuration space,
 * without touching the device. The standard list is searched in one call, while the extended list
 * is stepped through by repeated calls that share a PCI_EXTENDED_WALK. Its Visited bits must be
 * zero before the first call and be kept between calls, since they are what stops a looping chain.
 */
#include "PciCapabilities.h"

#include <Library/BaseLib.h>

namespace {

constexpr UINTN kStatus = 0x06;
constexpr UINT16 kCapabilityList = 1u << 4;
constexpr UINTN kHeaderType = 0x0E;
constexpr UINTN kCapabilityPointer = 0x34;
constexpr UINTN kCardBusCapabilityPointer = 0x14;
constexpr UINT8 kFirstCapability = 0x40;
constexpr UINTN kMaxCapabilities = (kPciConfigSize - kFirstCapability) / 4;

}  // namespace

UINT8 PciFindExpressCapability(IN CONST UINT8 *Config) {
  if ((UnalignedRead16(Config + kStatus) & kCapabilityList) == 0) {
    return 0;
  }
  // Bit 7 only marks a multi-function device, so 0x81 is layout 1.
  const UINT8 Layout = Config[kHeaderType] & 0x7F;
  if (Layout > 2) {
    return 0;
  }
  UINT8 Pointer = Config[Layout == 2 ? kCardBusCapabilityPointer : kCapabilityPointer];
  for (UINTN Step = 0; Step < kMaxCapabilities && Pointer >= kFirstCapability && Pointer % 4 == 0; ++Step) {
    if (Config[Pointer] == kPciExpressCapabilityId) {
      return Pointer;
    }
    const UINT8 Next = Config[Pointer + 1];
    if (Next == Pointer) {
      return 0;
    }
    Pointer = Next;
  }
  return 0;
}

BOOLEAN PciNextExtendedCapability(IN OUT PCI_EXTENDED_WALK *Walk, IN OUT PCI_EXTENDED_CAPABILITY *Current) {
  UINTN Offset = kPciExtendedStart;
  if (Current->Offset != 0) {
    Offset = Current->Next;
    if (Offset == 0) {
      return FALSE;
    }
  }
  if (Offset < kPciExtendedStart || Offset % 4 != 0) {
    return FALSE;
  }
  // One bit stands for each 4-byte slot: offset 0x140 is slot 16, byte 2, bit 0. The highest
  // offset, 0xFFC, is slot 959 in byte 119, the last of Visited.
  const UINTN Slot = (Offset - kPciExtendedStart) / 4;
  if ((Walk->Visited[Slot / 8] & (1u << (Slot % 8))) != 0) {
    return FALSE;
  }
  Walk->Visited[Slot / 8] = UINT8(Walk->Visited[Slot / 8] | (1u << (Slot % 8)));
  const UINT32 Header = UnalignedRead32(Walk->Space + (Offset - kPciExtendedStart));
  const PCI_EXTENDED_CAPABILITY Found = {UINT16(Offset), UINT16(Header & 0xFFFF), UINT8((Header >> 16) & 0xF),
                                         UINT16(Header >> 20)};
  // Current is left as it was when the walk ends.
  if (Found.Id == 0 || Found.Version == 0) {
    return FALSE;
  }
  *Current = Found;
  return TRUE;
}
