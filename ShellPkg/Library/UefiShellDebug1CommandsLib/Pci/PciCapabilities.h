// Walks over a function's capability lists that stay inside the copies the command made of its
// configuration space, whatever the pointers in them say.
#pragma once

#include <Uefi.h>

inline constexpr UINTN kPciConfigSize = 0x100;
inline constexpr UINTN kPciExtendedStart = 0x100;
inline constexpr UINTN kPciExtendedSize = 0xF00;  // the copy of 0x100-0xFFF
inline constexpr UINT8 kPciExpressCapabilityId = 0x10;

// The offset of the PCI Express capability in the 256-byte copy, 0 when there is none: the list is followed
// from the header's pointer (0x34, or 0x14 for a CardBus bridge) while the status register says it exists and
// each pointer is at least 0x40, a multiple of 4 and not the entry's own; a list longer than the space can
// hold (48 entries) loops and ends the search.
UINT8 PciFindExpressCapability(IN CONST UINT8 *Config);

// One extended capability header in the 0xF00-byte copy of the extended space.
struct PCI_EXTENDED_CAPABILITY {
  UINT16 Offset;  // configuration offset, 0x100-0xFFC
  UINT16 Id;
  UINT8 Version;
  UINT16 Next;
};

// The walk from 0x100: Next gives the capability after Current (Current->Offset 0 starts the walk). FALSE ends
// it: an id or version of 0, a next offset of 0, one below 0x100 or not a multiple of 4, or one the walk has
// been at before (a chain that loops).
struct PCI_EXTENDED_WALK {
  CONST UINT8 *Space;  // the 0xF00-byte copy
  UINT8 Visited[kPciExtendedSize / 4 / 8];
};
BOOLEAN PciNextExtendedCapability(IN OUT PCI_EXTENDED_WALK *Walk, IN OUT PCI_EXTENDED_CAPABILITY *Current);

// Whether Size bytes of the capability at configuration offset Offset lie inside the copy.
inline BOOLEAN PciExtendedFits(IN UINTN Offset, IN UINT64 Size) {
  return Offset >= kPciExtendedStart && Offset - kPciExtendedStart + Size <= kPciExtendedSize;
}
