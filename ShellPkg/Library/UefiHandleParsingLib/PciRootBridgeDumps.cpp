// What a PCI root bridge shows: its parent and segment, its attributes and the address ranges it decodes.
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Protocol/PciRootBridgeIo.h>

#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

namespace {

// An ACPI QWORD address-space descriptor, as the bridge lists its resources.
constexpr UINT8 kQwordDescriptor = 0x8A;
// The step from one descriptor to the next: 30 bytes up to the end of the maximum, then two 8-byte
// fields that the dump does not show.
constexpr UINTN kQwordSize = 46;
struct QWORD_RANGE {
  UINT8 Type;
  UINT8 SpecificFlags;
  UINT64 Granularity;
  UINT64 Minimum;
  UINT64 Maximum;
};

// The 64-bit fields start at offsets 6, 14 and 22 of a byte-packed record, so they are copied out
// rather than read through a cast pointer.
QWORD_RANGE RangeAt(const UINT8 *Descriptor) {
  QWORD_RANGE Range = {Descriptor[3], Descriptor[5], 0, 0, 0};
  CopyMem(&Range.Granularity, Descriptor + 6, sizeof(UINT64));
  CopyMem(&Range.Minimum, Descriptor + 14, sizeof(UINT64));
  CopyMem(&Range.Maximum, Descriptor + 22, sizeof(UINT64));
  return Range;
}

// Text followed by a line per memory, I/O or bus range (other kinds are left out).
CHAR16 *AppendRanges(CHAR16 *Text, const UINT8 *Descriptor) {
  constexpr EFI_STRING_ID kTypeNames[] = {STR_ROOT_BRIDGE_MEMORY, STR_ROOT_BRIDGE_IO, STR_ROOT_BRIDGE_BUS};
  // The list carries no count: the first byte that is not a QWORD tag ends it. Text is tested
  // first, so a failed append also stops the walk.
  for (; Text != nullptr && Descriptor[0] == kQwordDescriptor; Descriptor += kQwordSize) {
    const QWORD_RANGE Range = RangeAt(Descriptor);
    if (Range.Type >= sizeof(kTypeNames) / sizeof(kTypeNames[0])) {
      // The loop's own step still runs, so an unknown kind is passed over and the next descriptor
      // is read 46 bytes on.
      continue;
    }
    CHAR16 *Type = DumpText(kTypeNames[Range.Type]);
    if (Type == nullptr) {
      // DumpAppend has not taken Text over on this path, so it must be freed here.
      PoolFree(Text);
      return nullptr;
    }
    Text = DumpAppend(Text, STR_ROOT_BRIDGE_RANGE, Type, UINTN(Range.SpecificFlags), Range.Minimum, Range.Maximum,
                      UINTN(Range.Granularity));
    PoolFree(Type);
  }
  return Text;
}

}  // namespace

CHAR16 *EFIAPI PciRootBridgeIoProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  auto *Bridge =
      static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *>(DumpedInterface(TheHandle, &gEfiPciRootBridgeIoProtocolGuid));
  if (Bridge == nullptr) {
    return nullptr;
  }
  // Needed before the Verbose test, because the short form is a package text too.
  HandleParsingEnsureHii();
  if (!Verbose) {
    return DumpText(STR_ROOT_BRIDGE_SHORT);
  }
  CHAR16 *Text = DumpFormat(STR_ROOT_BRIDGE_PLACE, Bridge->ParentHandle, UINTN(Bridge->SegmentNumber));
  UINT64 Supports = 0;
  UINT64 Attributes = 0;
  // A bridge that refuses its attributes loses only that line; the place before it and the ranges
  // after it still show.
  if (Text != nullptr && !EFI_ERROR(Bridge->GetAttributes(Bridge, &Supports, &Attributes))) {
    Text = DumpAppend(Text, STR_ROOT_BRIDGE_ATTRIBUTES, Attributes, Supports);
  }
  VOID *Resources = nullptr;
  if (Text != nullptr && !EFI_ERROR(Bridge->Configuration(Bridge, &Resources)) && Resources != nullptr) {
    // AppendRanges accepts the NULL of a failed append and returns it before touching the
    // descriptors.
    Text = AppendRanges(DumpAppend(Text, STR_ROOT_BRIDGE_RESOURCES), static_cast<const UINT8 *>(Resources));
  }
  return Text;
}
