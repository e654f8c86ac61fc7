// The PCI Express extended capabilities of pci -i: each one's registers, then its bytes. Sizes come from the
// capabilities themselves, so each is checked against what is left of the copy before anything is read.
#include <Library/BaseLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

#include "PciCapabilities.h"
#include "PciExplain.h"

namespace {

// A field: Width bytes at Offset from the capability, bits Low upwards (Count bits, 0 for the whole value).
struct EXTENDED_FIELD {
  // Relative to the capability's header, whose own 4 bytes are not listed as a field.
  UINT8 Offset;
  // 1, 2, 4 or 8; ValueAt treats anything else as 8.
  UINT8 Width;
  UINT8 Low;
  UINT8 Count;
  CONST CHAR16 *Name;
  // Gets a 64-bit argument when Width is 8 and a 32-bit one otherwise, so only 8-byte fields may
  // use an L format.
  CONST CHAR16 *Format;
};

// Describes one kind of extended capability. Size must reach at least to the end of the last entry
// in Fields, because the bounds check relies on it and PrintField makes none of its own.
struct EXTENDED_LAYOUT {
  UINT16 Id;
  CONST CHAR16 *Title;
  // Null when there are no fixed fields; PciExplainExtended then leaves the title to
  // PrintVariablePart too.
  CONST EXTENDED_FIELD *Fields;
  UINTN FieldCount;
  UINT32 Size;  // the fixed part that is dumped; the variable ones add to it
};

// A whole 32-bit register, printed with all eight digits.
#define FIELD32(Offset, Name) \
  { Offset, 4, 0, 0, Name, u"%08x" }
#define FIELD16(Offset, Name) \
  { Offset, 2, 0, 0, Name, u"%04x" }

constexpr EXTENDED_FIELD kAer[] = {
    FIELD32(0x04, u"UncorrectableErrorStatus"),
    FIELD32(0x08, u"UncorrectableErrorMask"),
    FIELD32(0x0C, u"UncorrectableErrorSeverity"),
    FIELD32(0x10, u"CorrectableErrorStatus"),
    FIELD32(0x14, u"CorrectableErrorMask"),
    FIELD32(0x18, u"AdvancedErrorCapAndControl"),
    FIELD32(0x1C, u"HeaderLog1"),
    FIELD32(0x20, u"HeaderLog2"),
    FIELD32(0x24, u"HeaderLog3"),
    FIELD32(0x28, u"HeaderLog4"),
    FIELD32(0x2C, u"RootErrorCommand"),
    FIELD32(0x30, u"RootErrorStatus"),
    FIELD16(0x34, u"ErrorSourceIdentification"),
    FIELD16(0x36, u"CorrectableErrorSourceIden"),
    FIELD32(0x38, u"TlpPrefixLog1"),
    FIELD32(0x3C, u"TlpPrefixLog2"),
    FIELD32(0x40, u"TlpPrefixLog3"),
    FIELD32(0x44, u"TlpPrefixLog4"),
};
// One register can appear as several fields. A value of 0x1A at offset 4 prints an extended count
// of 2 from its low three bits and 3 from the other 29.
constexpr EXTENDED_FIELD kVirtualChannel[] = {
    {0x04, 4, 0, 3, u"ExtendedVcCount", u"%08x"},
    {0x04, 4, 3, 29, u"PortCapability1", u"%08x"},
    {0x08, 4, 0, 24, u"PortCapability2", u"%08x"},
    {0x08, 4, 24, 8, u"ArbitrationTableOffset", u"%08x"},
    FIELD16(0x0C, u"PortVcControl"),
    FIELD16(0x0E, u"PortVcStatus"),
};
constexpr EXTENDED_FIELD kSerialNumber[] = {{0x04, 8, 0, 0, u"SerialNumber", u"%L16x"}};
constexpr EXTENDED_FIELD kPowerBudgeting[] = {{0x04, 1, 0, 0, u"DataSelect", u"%02x"},
                                              FIELD32(0x08, u"Data"),
                                              {0x0C, 4, 0, 1, u"PowerBudgetCapability", u"%02x"}};
constexpr EXTENDED_FIELD kLinkDeclaration[] = {FIELD32(0x04, u"ElementSelfDescription")};
constexpr EXTENDED_FIELD kLinkControl[] = {FIELD32(0x04, u"RootComplexLinkCapabilities"),
                                           FIELD16(0x08, u"RootComplexLinkControl"),
                                           FIELD16(0x0A, u"RootComplexLinkStatus")};
constexpr EXTENDED_FIELD kEventCollector[] = {{0x04, 4, 0, 0, u"AssociationBitmap", u"%04x"}};
constexpr EXTENDED_FIELD kRcrb[] = {{0x04, 2, 0, 0, u"VendorId", u"%04x"},
                                    {0x06, 2, 0, 0, u"DeviceId", u"%04x"},
                                    {0x08, 4, 0, 0, u"RcrbCapabilities", u"%04x"},
                                    {0x0C, 4, 0, 0, u"RcrbControl", u"%04x"}};
constexpr EXTENDED_FIELD kVendorSpecific[] = {{0x04, 4, 0, 0, u"VendorSpecificHeader", u"%04x"}};
constexpr EXTENDED_FIELD kAcs[] = {FIELD16(0x04, u"CapabilityRegister"), FIELD16(0x06, u"ControlRegister")};
constexpr EXTENDED_FIELD kAri[] = {FIELD16(0x04, u"AriCapability"), FIELD16(0x06, u"AriControl")};
constexpr EXTENDED_FIELD kMulticast[] = {
    FIELD16(0x04, u"MultiCastCapability"),       FIELD16(0x06, u"MulticastControl"),
    {0x08, 8, 0, 0, u"McBaseAddress", u"%L16x"}, {0x10, 8, 0, 0, u"McReceiveAddress", u"%L16x"},
    {0x18, 8, 0, 0, u"McBlockAll", u"%L16x"},    {0x20, 8, 0, 0, u"McBlockUntranslated", u"%L16x"},
    {0x28, 8, 0, 0, u"McOverlayBar", u"%L16x"},
};
constexpr EXTENDED_FIELD kDpa[] = {{0x04, 4, 0, 0, u"DpaCapability", u"%04x"},
                                   {0x08, 4, 0, 0, u"DpaLatencyIndicator", u"%04x"},
                                   FIELD16(0x0C, u"DpaStatus"),
                                   FIELD16(0x0E, u"DpaControl")};
constexpr EXTENDED_FIELD kTph[] = {FIELD32(0x04, u"TphRequesterCapability"), FIELD16(0x08, u"TphRequesterControl")};
constexpr EXTENDED_FIELD kLtr[] = {FIELD16(0x04, u"MaxSnoopLatency"), FIELD16(0x06, u"MaxNoSnoopLatency")};
constexpr EXTENDED_FIELD kSecondary[] = {FIELD32(0x04, u"LinkControl3"), FIELD32(0x08, u"LaneErrorStatus")};

template <UINTN N>
constexpr UINTN Count(const EXTENDED_FIELD (&)[N]) {
  return N;
}
// Lets LAYOUT take nullptr for a capability without fixed fields; the array overload cannot match
// it.
constexpr UINTN Count(decltype(nullptr)) {
  return 0;
}

// The field count is taken from the array itself, so adding a field needs no second change here,
// unless it reaches past Size.
#define LAYOUT(Id, Title, Fields, Size) \
  { Id, Title, Fields, Count(Fields), Size }

// An id missing here is reported as unknown. One whose length depends on its contents also needs a
// case in SizeOf and, for its extra registers, in PrintVariablePart.
constexpr EXTENDED_LAYOUT kLayouts[] = {
    LAYOUT(0x01, u"Advanced Error Reporting", kAer, 0x48),
    LAYOUT(0x02, u"Virtual (Multi) Channel Capability", kVirtualChannel, 0x1C),
    LAYOUT(0x03, u"Serial Number", kSerialNumber, 0x0C),
    LAYOUT(0x04, u"Power Budgeting", kPowerBudgeting, 0x10),
    LAYOUT(0x05, u"Link Declaration", kLinkDeclaration, 0x0C),
    LAYOUT(0x06, u"Link Control", kLinkControl, 0x0C),
    LAYOUT(0x07, u"Event Collector Endpoint Association", kEventCollector, 0x08),
    LAYOUT(0x08, u"Virtual (Multi) Channel Capability", kVirtualChannel, 0x1C),
    LAYOUT(0x0A, u"RCRB", kRcrb, 0x14),
    LAYOUT(0x0B, u"VendorSpecific", kVendorSpecific, 0x08),
    LAYOUT(0x0D, u"ACS", kAcs, 0x08),
    LAYOUT(0x0E, u"ARI", kAri, 0x08),
    LAYOUT(0x12, u"MultiCast Capability", kMulticast, 0x30),
    LAYOUT(0x15, u"Resizeable Bar Capability", nullptr, 0x0C),
    LAYOUT(0x16, u"DPA", kDpa, 0x10),
    LAYOUT(0x17, u"TPH", kTph, 0x0C),
    LAYOUT(0x18, u"Latency Tolerance Reporting", kLtr, 0x08),
    LAYOUT(0x19, u"Secondary PCI Express Extended Capability", kSecondary, 0x0C),
};

// A resizable BAR capability has no fixed fields of its own: it is a run of per-BAR entries.
constexpr EXTENDED_FIELD kResizableBar[] = {FIELD32(0x04, u"ResizableBarCapability"),
                                            FIELD16(0x08, u"ResizableBarControl")};

// Makes no bounds check. The reads are unaligned because 8-byte values can start at an offset such
// as 4, as the serial number does.
UINT64 ValueAt(CONST UINT8 *At, UINT8 Width) {
  switch (Width) {
    case 1:
      return *At;
    case 2:
      return UnalignedRead16(At);
    case 4:
      return UnalignedRead32(At);
    default:
      return UnalignedRead64(At);
  }
}

VOID PrintField(CONST UINT8 *Capability, const EXTENDED_FIELD &Field, UINTN Shift = 0) {
  UINT64 Value = ValueAt(Capability + Field.Offset + Shift, Field.Width);
  if (Field.Count != 0) {
    // Count must be below 64 for the shift. With Low 24 and Count 8, a register of 0x05000001
    // yields 5.
    Value = (Value >> Field.Low) & ((1ull << Field.Count) - 1);
  }
  ShellPrintAt(-1, -1, u"    %-31s", Field.Name);
  // The argument has to be as wide as the format expects, so the narrower fields are cut to 32
  // bits before they are passed on.
  if (Field.Width == 8) {
    ShellPrintAt(-1, -1, Field.Format, Value);
  } else {
    ShellPrintAt(-1, -1, Field.Format, UINT32(Value));
  }
  ShellPrintAt(-1, -1, u"\r\n");
}

// Shift moves the whole field list, which lets one list serve the repeated entries of a
// capability.
VOID PrintFields(CONST UINT8 *Capability, CONST EXTENDED_FIELD *Fields, UINTN Count, UINTN Shift = 0) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    PrintField(Capability, Fields[Index], Shift);
  }
}

// The size the capability says it has: its fixed part and what its counts add.
UINT64 SizeOf(const EXTENDED_LAYOUT &Layout, CONST UINT8 *Capability, UINTN Room, UINT32 LinkWidth) {
  // A count that lies outside the copy reads as 0 and gives the smallest size. That does no harm,
  // as the fixed size then does not fit either and the caller stops before printing.
  auto Read = [Capability, Room](UINTN Offset, UINTN Width) -> UINT64 {
    return Offset + Width <= Room ? ValueAt(Capability + Offset, UINT8(Width)) : 0;
  };
  switch (Layout.Id) {
    case 0x02:
    case 0x08:
      // Each extended channel adds 12 bytes, so a count of 2 gives 0x1C + 24 = 0x34.
      return 0x1C + 12 * (Read(0x04, 4) & 7);
    case 0x05:
      return 4 * (((Read(0x04, 4) >> 8) & 0xFF) + 3);
    case 0x0B:
      // The capability states its full length in bits 31:20: a header of 0x01810002 means 0x18
      // bytes. The device may give less than the 8 bytes of the fixed fields, so the caller tests
      // both sizes.
      return Read(0x04, 4) >> 20;
    case 0x0D:
      // Bit 5 announces the egress control vector, whose 32 bytes start at 0x08 and end at 0x28.
      return (Read(0x04, 2) & (1u << 5)) != 0 ? 0x28 : 0x08;
    case 0x15:
      // The number of BARs is in bits 7:5 of the first control register, and each takes 8 bytes.
      return 8 * ((Read(0x08, 2) >> 5) & 7);
    case 0x16:
      return 0x10 + (Read(0x04, 4) & 0xF);
    case 0x17:
      return 0x0C + 2 * (Read(0x06, 2) & 0x7FF);
    case 0x19:
      // 12 fixed bytes and 2 for each lane, so a x4 link gives 2 * (4 + 6) = 20 bytes. The width
      // comes from the PCI Express capability structure, not from this one.
      return 2 * (UINT64(LinkWidth) + 6);
    default:
      return Layout.Size;
  }
}

// Reads straight from the copy, so it may be called only after the size has been checked. Its
// counts must be taken from the same bits as in SizeOf, or the loops could run past what was
// checked.
VOID PrintVariablePart(const EXTENDED_LAYOUT &Layout, CONST UINT8 *Capability, UINT32 LinkWidth) {
  switch (Layout.Id) {
    case 0x02:
    case 0x08:
      for (UINT32 Item = 1; Item <= (UnalignedRead32(Capability + 4) & 7); ++Item) {
        // Items are numbered from 1 and are 12 bytes apart, so item 2 starts at 0x1C. The offsets
        // in kItem are relative to this address.
        CONST UINT8 *Resource = Capability + 0x10 + 12 * (Item - 1);
        ShellPrintAt(-1, -1, u"  Virtual Channel Capability Extended Item[%x]\r\n", Item);
        constexpr EXTENDED_FIELD kItem[] = {{0, 4, 0, 24, u"ResourceCapability", u"%08x"},
                                            {0, 4, 24, 8, u"ArbitrationTableOffset", u"%08x"},
                                            FIELD32(4, u"ResourceControl"),
                                            FIELD16(10, u"ResourceStatus")};
        PrintFields(Resource, kItem, 4);
      }
      return;
    case 0x05:
      for (UINT32 Entry = 1; Entry <= ((UnalignedRead32(Capability + 4) >> 8) & 0xFF); ++Entry) {
        ShellPrintAt(-1, -1, u"    LinkEntry[%x]                  %08x\r\n", Entry,
                     UnalignedRead32(Capability + 0x0C + 4 * (Entry - 1)));
      }
      return;
    case 0x0D:
      if ((UnalignedRead16(Capability + 4) & (1u << 5)) != 0) {
        for (UINT32 Byte = 1; Byte <= 32; ++Byte) {
          ShellPrintAt(-1, -1, u"    EgressControlVectorByte[%x]    %02x\r\n", Byte,
                       UINT32(Capability[0x08 + Byte - 1]));
        }
      }
      return;
    case 0x15:
      for (UINT32 Bar = 1; Bar <= ((UnalignedRead16(Capability + 8) >> 5) & 7); ++Bar) {
        ShellPrintAt(-1, -1, u"  %s [%x]\r\n", Layout.Title, Bar);
        // The second BAR shifts the list by 8, so its registers are read at 0x0C and 0x10. The
        // count in the loop comes from the first BAR's control register.
        PrintFields(Capability, kResizableBar, 2, 8 * (Bar - 1));
      }
      return;
    case 0x16:
      // The field holds the highest index, not a count, hence the <=: a value of 3 prints four
      // bytes, at 0x10 to 0x13.
      for (UINT32 Index = 0; Index <= (UnalignedRead32(Capability + 4) & 0xF); ++Index) {
        ShellPrintAt(-1, -1, u"    DpaPowerAllocationArray[%x]    %02x\r\n", Index + 1,
                     UINT32(Capability[0x10 + Index]));
      }
      return;
    case 0x17:
      ShellPrintAt(-1, -1, u"    TphTable (optional):\r\n");
      ShellPrintHexDump(8, 0, 2 * (UnalignedRead16(Capability + 6) & 0x7FF), Capability + 0x0C);
      return;
    case 0x19:
      ShellPrintAt(-1, -1, u"    EqualizationControl:\r\n");
      // Two bytes for each lane; the dump is numbered from 0, unlike the full dump that follows
      // it.
      ShellPrintHexDump(8, 0, 2 * LinkWidth, Capability + 0x0C);
      return;
    default:
      return;
  }
}

const EXTENDED_LAYOUT *LayoutOf(UINT16 Id) {
  for (const EXTENDED_LAYOUT &Layout : kLayouts) {
    if (Layout.Id == Id) {
      return &Layout;
    }
  }
  return nullptr;
}

}  // namespace

VOID PciExplainExtended(IN CONST UINT8 *Extended, IN UINT16 Filter, IN UINT32 LinkWidth) {
  PCI_EXTENDED_WALK Walk = {Extended, {}};
  PCI_EXTENDED_CAPABILITY Capability = {};
  while (PciNextExtendedCapability(&Walk, &Capability)) {
    // 0xFFFF stands for no filter. Others are passed over silently, so a filter that matches
    // nothing prints nothing.
    if (Filter != 0xFFFF && Capability.Id != Filter) {
      continue;
    }
    const EXTENDED_LAYOUT *Layout = LayoutOf(Capability.Id);
    if (Layout == nullptr) {
      ShellPrintAt(-1, -1, u"Unknown PCIe extended capability ID (%04xh).  No interpretation available.\r\n",
                   UINT32(Capability.Id));
      continue;
    }
    // Offsets are those of the configuration space, while the copy starts at 0x100: a capability
    // at 0x140 is 0x40 bytes into the copy and has 0xEC0 bytes of room.
    CONST UINT8 *Start = Extended + (Capability.Offset - kPciExtendedStart);
    const UINTN Room = kPciExtendedSize - (Capability.Offset - kPciExtendedStart);
    // The fields and the dump must both lie in the copy: the fixed fields reach as far as the fixed size, the
    // power allocation array one byte past the dump, the last BAR's control register 4 bytes past it.
    const UINT64 Size = SizeOf(*Layout, Start, Room, LinkWidth);
    const UINT64 Reach = Size + (Layout->Id == 0x16 ? 1 : Layout->Id == 0x15 ? 4 : 0);
    // The larger of the two is tested. A vendor capability that claims 4 bytes is checked for its
    // fixed 8, and a power allocation capability of 0x13 bytes for 0x14.
    if (!PciExtendedFits(Capability.Offset, Reach > Layout->Size ? Reach : Layout->Size)) {
      ShellPrintAt(-1, -1, u"  %s at %03x runs past the end of the configuration space.\r\n", Layout->Title,
                   UINT32(Capability.Offset));
      // Ends the list instead of going on to the next capability, and nothing of this one has been
      // printed apart from the message.
      return;
    }
    if (Layout->Fields != nullptr) {
      ShellPrintAt(-1, -1, u"  %s\r\n", Layout->Title);
      PrintFields(Start, Layout->Fields, Layout->FieldCount);
    }
    PrintVariablePart(*Layout, Start, LinkWidth);
    // Only the size the capability gives is dumped, numbered by its real place in the
    // configuration space.
    ShellPrintHexDump(4, Capability.Offset, UINTN(Size), Start);
  }
}
