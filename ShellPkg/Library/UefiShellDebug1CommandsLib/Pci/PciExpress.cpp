// The PCI Express capability structure of pci -i: a row per register, with the fields of those the port type
// has, then the extended capabilities.
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellLib.h>

#include "PciCapabilities.h"
#include "PciExplain.h"

namespace {

// Prints the registers of a PCI Express capability structure from a copy in memory and decodes
// their bit fields. PciExplainExpress walks mPcieExplainTable in offset order, prints the raw
// registers that lie inside the copy, and calls a row's decoder when GroupApplies finds that the
// port type has that group. The decoders get the start of the structure instead of a register
// value, because several of them also need the port type. The printed offsets depend on
// mPciConfigBase, which the caller has to set first. At the end the maximum link width goes on to
// PciExplainExtended.
enum PCIE_GROUP : UINT8 { GroupCommon, GroupDevice, GroupLink, GroupSlot, GroupRoot, GroupEnd };

using PCIE_EXPLAIN = VOID (*)(IN CONST UINT8 *Capability);

// One register of the structure. A new register needs a row here and, if its bits are to be
// decoded, a function that reads it again at the same offset.
struct PCIE_EXPLAIN_ROW {
  // A format for two arguments, first the register's offset in the configuration space, then its
  // value; the digits of the second should match Width.
  CONST CHAR16 *Token;
  // Counted from the start of the capability structure, not of the configuration space.
  UINT8 Offset;
  // The power of two of the byte count, so 1 << Width gives the 1, 2 or 4 bytes used in the bounds
  // check.
  UINT8 Width;  // 0: 8 bits, 1: 16 bits, 2: 32 bits
  // Null for a register whose raw value says everything.
  PCIE_EXPLAIN Explain;
  // Decides only whether Explain runs; the raw value is printed for every port type.
  PCIE_GROUP Group;
};

// The columns count from the start of the line and include the two leading blanks that
// PciExplainLine prints.
constexpr UINTN kCapabilityColumn = 36;
constexpr UINTN kDeviceColumn = 44;
constexpr UINTN kLinkColumn = 54;
constexpr UINTN kSlotStatusColumn = 41;
constexpr UINTN kRootColumn = 48;
constexpr UINTN kBridgeRetryColumn = 42;
constexpr UINT8 kLinkCapabilities = 0x0C;

// Indexed by the port type, so the entries for the unassigned types 2 and 3 have to stay to keep
// the later ones in place. Types 11 to 15 lie outside and must be caught before the lookup.
constexpr CONST CHAR16 *kPortTypes[] = {
    u"PCI Express Endpoint",
    u"Legacy PCI Express Endpoint",
    u"Unknown Type",
    u"Unknonw Type",
    u"Root Port of PCI Express Root Complex",
    u"Upstream Port of PCI Express Switch",
    u"Downstream Port of PCI Express Switch",
    u"PCI Express to PCI/PCI-X Bridge",
    u"PCI/PCI-X to PCI Express Bridge",
    u"Root Complex Integrated Endpoint",
    u"Root Complex Event Collector",
};
// Indexed by the speed code less 1, as code 0 has no speed.
constexpr CONST CHAR16 *kLinkSpeeds[] = {u"2.5 GT/s", u"5.0 GT/s", u"8.0 GT/s"};
constexpr CONST CHAR16 *kAspmControl[] = {u"Disabled", u"L0s Entry Enabled", u"L1 Entry Enabled",
                                          u"L0s and L1 Entry Enabled"};
// Completed by the word Supported in the format, so code 0 reads "Not Supported".
constexpr CONST CHAR16 *kAspmSupport[] = {u"Not", u"L0s", u"L1", u"L0s and L1"};
// Eight entries for a 3-bit field, which is why the lookup needs no range check; the same holds
// for the L1 table, and for the four-entry tables with their 2-bit fields.
constexpr CONST CHAR16 *kL0sLatency[] = {u"Less than 64ns",
                                         u"64ns to less than 128ns",
                                         u"128ns to less than 256ns",
                                         u"256ns to less than 512ns",
                                         u"512ns to less than 1us",
                                         u"1us to less than 2us",
                                         u"2us-4us",
                                         u"More than 4us"};
constexpr CONST CHAR16 *kL1Latency[] = {u"Less than 1us",
                                        u"1us to less than 2us",
                                        u"2us to less than 4us",
                                        u"4us to less than 8us",
                                        u"8us to less than 16us",
                                        u"16us to less than 32us",
                                        u"32us-64us",
                                        u"More than 64us"};
constexpr CONST CHAR16 *kIndicator[] = {u"Reserved", u"On", u"Blink", u"Off"};
constexpr CONST CHAR16 *kPowerScale[] = {u"1.0x", u"0.1x", u"0.01x", u"0.001x"};

// Count has to stay below 32, since shifting 1u by 32 is undefined. Bits(0x0142, 4, 4) shifts to
// 0x14 and masks to 4.
UINT32 Bits(UINT32 Value, UINTN Low, UINTN Count) {
  return (Value >> Low) & ((1u << Count) - 1);
}

// The type is bits 7:4 of the 16-bit register at offset 2, which is little-endian, so its low byte
// is enough: register 0x0142 has the byte 0x42 there and gives type 4. The result is 0 to 15.
UINT8 PortType(CONST UINT8 *Capability) {
  return UINT8(Capability[2] >> 4);
}

// Narrow registers are zero-extended, so one 32-bit argument serves all the row formats. The
// caller has checked that the bytes lie in the copy.
UINT32 Register(CONST UINT8 *Capability, UINT8 Offset, UINT8 Width) {
  return Width == 0   ? Capability[Offset]
         : Width == 1 ? UnalignedRead16(Capability + Offset)
                      : UnalignedRead32(Capability + Offset);
}

VOID Flag(UINTN Column, CONST CHAR16 *Label, UINT32 Value, UINTN Bit) {
  PciExplainLine(Column, Label, u"%d", Bits(Value, Bit, 1));
}

// Labels of single-bit fields, from bit First upwards.
template <UINTN N>
VOID Flags(UINTN Column, UINT32 Value, UINTN First, CONST CHAR16 *CONST (&Labels)[N]) {
  // The position of a label decides its bit: with First 8 and four labels, bits 8 to 11 are shown.
  // A label left out in the middle would shift all that follow.
  for (UINTN Index = 0; Index < N; ++Index) {
    Flag(Column, Labels[Index], Value, First + Index);
  }
}

// Sizes are coded as powers of two from 128 bytes: code 0 is 128, code 2 is 512 and code 5 is
// 4096. Codes above Largest have no size.
VOID Sized(UINTN Column, CONST CHAR16 *Label, UINT32 Code, UINT32 Largest) {
  if (Code <= Largest) {
    PciExplainLine(Column, Label, u"%d bytes", 128u << Code);
  } else {
    PciExplainLine(Column, Label, u"Unknown");
  }
}

// Endpoint, legacy endpoint and root complex integrated endpoint, the types with acceptable
// latencies and function level reset.
BOOLEAN IsEndpoint(UINT8 Type) {
  return Type == 0 || Type == 1 || Type == 9;
}

VOID ExplainCapabilityRegister(CONST UINT8 *Capability) {
  const UINT32 Value = UnalignedRead16(Capability + 2);
  const UINT8 Type = PortType(Capability);
  PciExplainLine(kCapabilityColumn, u"Capability Version(3:0):", u"0x%04x", Bits(Value, 0, 4));
  // The comparison guards the table, as a 4-bit type can be up to 15 and the table ends at 10.
  PciExplainLine(kCapabilityColumn, u"Device/PortType(7:4):", u"%s", Type < 11 ? kPortTypes[Type] : u"Unknown Type");
  // Only root ports and downstream switch ports can have a slot. GroupApplies tests the same bit
  // before the slot registers are decoded.
  if (Type == 4 || Type == 6) {
    Flag(kCapabilityColumn, u"Slot Implemented(8):", Value, 8);
  }
  PciExplainLine(kCapabilityColumn, u"Interrupt Message Number(13:9):", u"0x%05x", Bits(Value, 9, 5));
}

VOID ExplainDeviceCapabilities(CONST UINT8 *Capability) {
  const UINT32 Value = UnalignedRead32(Capability + 4);
  const UINT8 Type = PortType(Capability);
  // The same power-of-two code as in Sized; 5 is the largest with a size, 128 << 5 = 4096 bytes,
  // and 6 and 7 are printed as unknown.
  const UINT32 Payload = Bits(Value, 0, 3);
  if (Payload < 6) {
    PciExplainLine(kDeviceColumn, u"Max_Payload_Size Supported(2:0):", u"%d bytes", 128u << Payload);
  } else {
    PciExplainLine(kDeviceColumn, u"Max_Payload_Size Supported(2:0):", u"Unknown");
  }
  PciExplainLine(kDeviceColumn, u"Phantom Functions Supported(4:3):", u"%d", Bits(Value, 3, 2));
  PciExplainLine(kDeviceColumn, u"Extended Tag Field Supported(5):", u"%d-bit Tag field supported",
                 Bits(Value, 5, 1) != 0 ? 8 : 5);
  if (IsEndpoint(Type)) {
    const UINT32 L0s = Bits(Value, 6, 3);
    // The code doubles the time at each step but changes unit on the way: 0 to 3 are 64 to 512 ns,
    // 4 to 6 are 1, 2 and 4 us, and 7 means no limit. Code 5 gives 1 << (5 - 4) = 2 us.
    if (L0s < 4) {
      PciExplainLine(kDeviceColumn, u"Endpoint L0s Acceptable Latency(8:6):", u"Maximum of %d ns", 64u << L0s);
    } else if (L0s < 7) {
      PciExplainLine(kDeviceColumn, u"Endpoint L0s Acceptable Latency(8:6):", u"Maximum of %d us", 1u << (L0s - 4));
    } else {
      PciExplainLine(kDeviceColumn, u"Endpoint L0s Acceptable Latency(8:6):", u"No limit");
    }
    const UINT32 L1 = Bits(Value, 9, 3);
    // Here all the limits are in microseconds, so code 6 gives 64 us, and 7 again means no limit.
    if (L1 < 7) {
      PciExplainLine(kDeviceColumn, u"Endpoint L1 Acceptable Latency(11:9):", u"Maximum of %d us", 1u << L1);
    } else {
      PciExplainLine(kDeviceColumn, u"Endpoint L1 Acceptable Latency(11:9):", u"No limit");
    }
  }
  Flag(kDeviceColumn, u"Role-based Error Reporting(15):", Value, 15);
  // The slot power limit is captured by an upstream port from the message it receives; value and
  // scale are printed separately and not multiplied.
  if (Type == 5) {
    PciExplainLine(kDeviceColumn, u"Captured Slot Power Limit Value(25:18):", u"0x%02x", Bits(Value, 18, 8));
    PciExplainLine(kDeviceColumn, u"Captured Slot Power Limit Scale(27:26):", u"%s", kPowerScale[Bits(Value, 26, 2)]);
  }
  if (IsEndpoint(Type)) {
    Flag(kDeviceColumn, u"Function Level Reset Capability(28):", Value, 28);
  }
}

VOID ExplainDeviceControl(CONST UINT8 *Capability) {
  const UINT32 Value = UnalignedRead16(Capability + 8);
  // The single bits are split into two lists because the 3-bit payload size sits between them in
  // bits 7:5, and the lines should appear in bit order.
  constexpr CONST CHAR16 *kLow[] = {u"Correctable Error Reporting Enable(0):", u"Non-Fatal Error Reporting Enable(1):",
                                    u"Fatal Error Reporting Enable(2):", u"Unsupported Request Reporting Enable(3):",
                                    u"Enable Relaxed Ordering(4):"};
  constexpr CONST CHAR16 *kMiddle[] = {u"Extended Tag Field Enable(8):", u"Phantom Functions Enable(9):",
                                       u"Auxiliary (AUX) Power PM Enable(10):", u"Enable No Snoop(11):"};
  Flags(kDeviceColumn, Value, 0, kLow);
  Sized(kDeviceColumn, u"Max_Payload_Size(7:5):", Bits(Value, 5, 3), 5);
  Flags(kDeviceColumn, Value, 8, kMiddle);
  // A value of 0x2810 has code 2 in bits 14:12 and prints 512 bytes here, while its payload code
  // of 0 prints 128 bytes above.
  Sized(kDeviceColumn, u"Max_Read_Request_Size(14:12):", Bits(Value, 12, 3), 5);
  // Bit 15 has this meaning only for a PCI Express to PCI bridge, so other types get no line for
  // it.
  if (PortType(Capability) == 7) {
    Flag(kBridgeRetryColumn, u"Bridge Configuration Retry Enable(15):", Value, 15);
  }
}

VOID ExplainDeviceStatus(CONST UINT8 *Capability) {
  constexpr CONST CHAR16 *kLabels[] = {u"Correctable Error Detected(0):", u"Non-Fatal Error Detected(1):",
                                       u"Fatal Error Detected(2):",       u"Unsupported Request Detected(3):",
                                       u"AUX Power Detected(4):",         u"Transactions Pending(5):"};
  Flags(kDeviceColumn, UnalignedRead16(Capability + 0x0A), 0, kLabels);
}

VOID ExplainLinkCapabilities(CONST UINT8 *Capability) {
  const UINT32 Value = UnalignedRead32(Capability + kLinkCapabilities);
  const UINT32 Speed = Bits(Value, 0, 4);
  // The range test also keeps code 0 from the table, where Speed - 1 would wrap to a huge index. A
  // low part of 0x043 means speed code 3, 8.0 GT/s, and width 4.
  PciExplainLine(kLinkColumn, u"Maximum Link Speed(3:0):", u"%s",
                 Speed >= 1 && Speed <= 3 ? kLinkSpeeds[Speed - 1] : u"Unknown");
  PciExplainLine(kLinkColumn, u"Maximum Link Width(9:4):", u"x%d", Bits(Value, 4, 6));
  PciExplainLine(kLinkColumn, u"Active State Power Management Support(11:10):", u"%s Supported",
                 kAspmSupport[Bits(Value, 10, 2)]);
  PciExplainLine(kLinkColumn, u"L0s Exit Latency(14:12):", u"%s", kL0sLatency[Bits(Value, 12, 3)]);
  PciExplainLine(kLinkColumn, u"L1 Exit Latency(17:15):", u"%s", kL1Latency[Bits(Value, 15, 3)]);
  constexpr CONST CHAR16 *kLabels[] = {u"Clock Power Management(18):", u"Surprise Down Error Reporting Capable(19):",
                                       u"Data Link Layer Link Active Reporting Capable(20):",
                                       u"Link Bandwidth Notification Capability(21):"};
  Flags(kLinkColumn, Value, 18, kLabels);
  PciExplainLine(kLinkColumn, u"Port Number(31:24):", u"0x%02x", Bits(Value, 24, 8));
}

VOID ExplainLinkControl(CONST UINT8 *Capability) {
  const UINT32 Value = UnalignedRead16(Capability + 0x10);
  const UINT8 Type = PortType(Capability);
  PciExplainLine(kLinkColumn, u"Active State Power Management Control(1:0):", u"%s", kAspmControl[Bits(Value, 0, 2)]);
  // Switch ports have no read completion boundary setting, so the line is left out for them.
  if (Type != 5 && Type != 6) {
    PciExplainLine(kLinkColumn, u"Read Completion Boundary (RCB)(3):", u"%d byte", Bits(Value, 3, 1) != 0 ? 128 : 64);
  }
  // The link is disabled from its upstream end, so endpoints, upstream ports and bridges to PCI
  // get no line for this bit.
  if (Type != 0 && Type != 1 && Type != 5 && Type != 7 && Type != 9) {
    Flag(kLinkColumn, u"Link Disable(4):", Value, 4);
  }
  constexpr CONST CHAR16 *kLabels[] = {u"Common Clock Configuration(6):",
                                       u"Extended Synch(7):",
                                       u"Enable Clock Power Management(8):",
                                       u"Hardware Autonomous Width Disable(9):",
                                       u"Link Bandwidth Management Interrupt Enable(10):",
                                       u"Link Autonomous Bandwidth Interrupt Enable(11):"};
  Flags(kLinkColumn, Value, 6, kLabels);
}

VOID ExplainLinkStatus(CONST UINT8 *Capability) {
  const UINT32 Value = UnalignedRead16(Capability + 0x12);
  const UINT32 Speed = Bits(Value, 0, 4);
  // The same code as the maximum speed, with the same guard on the index, but codes without a
  // speed print "Reserved".
  PciExplainLine(kLinkColumn, u"Current Link Speed(3:0):", u"%s",
                 Speed >= 1 && Speed <= 3 ? kLinkSpeeds[Speed - 1] : u"Reserved");
  PciExplainLine(kLinkColumn, u"Negotiated Link Width(9:4):", u"x%d", Bits(Value, 4, 6));
  constexpr CONST CHAR16 *kLabels[] = {u"Link Training(11):", u"Slot Clock Configuration(12):",
                                       u"Data Link Layer Link Active(13):", u"Link Bandwidth Management Status(14):",
                                       u"Link Autonomous Bandwidth Status(15):"};
  Flags(kLinkColumn, Value, 11, kLabels);
}

VOID ExplainSlotCapabilities(CONST UINT8 *Capability) {
  const UINT32 Value = UnalignedRead32(Capability + 0x14);
  constexpr CONST CHAR16 *kLabels[] = {u"Attention Button Present(0):", u"Power Controller Present(1):",
                                       u"MRL Sensor Present(2):",       u"Attention Indicator Present(3):",
                                       u"Power Indicator Present(4):",  u"Hot-Plug Surprise(5):",
                                       u"Hot-Plug Capable(6):"};
  Flags(kLinkColumn, Value, 0, kLabels);
  // The limit is value times scale, shown as two lines. 0x00080C80 gives the value 0x19 and the
  // scale 1.0x, so 25 watts, and slot number 1 from bits 31:19.
  PciExplainLine(kLinkColumn, u"Slot Power Limit Value(14:7):", u"0x%02x", Bits(Value, 7, 8));
  PciExplainLine(kLinkColumn, u"Slot Power Limit Scale(16:15):", u"%s", kPowerScale[Bits(Value, 15, 2)]);
  Flag(kLinkColumn, u"Electromechanical Interlock Present(17):", Value, 17);
  Flag(kLinkColumn, u"No Command Completed Support(18):", Value, 18);
  PciExplainLine(kLinkColumn, u"Physical Slot Number(31:19):", u"%d", Bits(Value, 19, 13));
}

VOID ExplainSlotControl(CONST UINT8 *Capability) {
  const UINT32 Value = UnalignedRead16(Capability + 0x18);
  constexpr CONST CHAR16 *kLabels[] = {u"Attention Button Pressed Enable(0):",    u"Power Fault Detected Enable(1):",
                                       u"MRL Sensor Changed Enable(2):",          u"Presence Detect Changed Enable(3):",
                                       u"Command Completed Interrupt Enable(4):", u"Hot-Plug Interrupt Enable(5):"};
  Flags(kLinkColumn, Value, 0, kLabels);
  // Code 0 is reserved in both indicator fields, so On starts at 1.
  PciExplainLine(kLinkColumn, u"Attention Indicator Control(7:6):", u"%s", kIndicator[Bits(Value, 6, 2)]);
  PciExplainLine(kLinkColumn, u"Power Indicator Control(9:8):", u"%s", kIndicator[Bits(Value, 8, 2)]);
  // The bit is inverted: set means that the power is off. 0x0540 shows both indicators on and the
  // power off.
  PciExplainLine(kLinkColumn, u"Power Controller Control(10):", u"Power %s", Bits(Value, 10, 1) != 0 ? u"Off" : u"On");
  Flag(kLinkColumn, u"Electromechanical Interlock Control(11):", Value, 11);
  Flag(kLinkColumn, u"Data Link Layer State Changed Enable(12):", Value, 12);
}

VOID ExplainSlotStatus(CONST UINT8 *Capability) {
  const UINT32 Value = UnalignedRead16(Capability + 0x1A);
  constexpr CONST CHAR16 *kLabels[] = {u"Attention Button Pressed(0):", u"Power Fault Detected(1):",
                                       u"MRL Sensor Changed(2):", u"Presence Detect Changed(3):",
                                       u"Command Completed(4):"};
  Flags(kSlotStatusColumn, Value, 0, kLabels);
  // Bits 5 to 7 are states, not events, so they are spelt out in words instead of printed as 0 or
  // 1.
  PciExplainLine(kSlotStatusColumn, u"MRL Sensor State(5):", u"MRL %s",
                 Bits(Value, 5, 1) != 0 ? u" Opened" : u" Closed");
  PciExplainLine(kSlotStatusColumn, u"Presence Detect State(6):", u"%s",
                 Bits(Value, 6, 1) != 0 ? u"Card Present in slot" : u"Slot Empty");
  PciExplainLine(kSlotStatusColumn, u"Electromechanical Interlock Status(7):", u"Electromechanical Interlock %s",
                 Bits(Value, 7, 1) != 0 ? u"Engaged" : u"Disengaged");
  Flag(kSlotStatusColumn, u"Data Link Layer State Changed(8):", Value, 8);
}

VOID ExplainRootControl(CONST UINT8 *Capability) {
  constexpr CONST CHAR16 *kLabels[] = {
      u"System Error on Correctable Error Enable(0):", u"System Error on Non-Fatal Error Enable(1):",
      u"System Error on Fatal Error Enable(2):", u"PME Interrupt Enable(3):", u"CRS Software Visibility Enable(4):"};
  Flags(kRootColumn, UnalignedRead16(Capability + 0x1C), 0, kLabels);
}

VOID ExplainRootCapabilities(CONST UINT8 *Capability) {
  Flag(kRootColumn, u"CRS Software Visibility(0):", UnalignedRead16(Capability + 0x1E), 0);
}

VOID ExplainRootStatus(CONST UINT8 *Capability) {
  const UINT32 Value = UnalignedRead32(Capability + 0x20);
  // The id is the bus, device and function that sent the PME, printed packed: 0x00010100 gives
  // requester 0x0100, with the status bit set and nothing pending.
  PciExplainLine(kRootColumn, u"PME Requester ID(15:0):", u"0x%04x", Bits(Value, 0, 16));
  Flag(kRootColumn, u"PME Status(16):", Value, 16);
  Flag(kRootColumn, u"PME Pending(17):", Value, 17);
}

// Rows must stay in ascending offset order, because PciExplainExpress stops at the first one that
// does not fit in the copy. The first token has no line break, so the next pointer lands on the
// same line as the capability id.
constexpr PCIE_EXPLAIN_ROW mPcieExplainTable[] = {
    {u"CapID(%2x):          %E%02x%N", 0x00, 0, nullptr, GroupCommon},
    {u"            NextCap Ptr(%2x):    %E%02x%N\r\n", 0x01, 0, nullptr, GroupCommon},
    {u"Cap Register(%2x):             %E%04x%N\r\n", 0x02, 1, ExplainCapabilityRegister, GroupCommon},
    {u"Device Capabilities(%2x):      %E%08x%N\r\n", 0x04, 2, ExplainDeviceCapabilities, GroupDevice},
    {u"Device Control(%2x):           %E%04x%N\r\n", 0x08, 1, ExplainDeviceControl, GroupDevice},
    {u"Device Status(%2x):            %E%04x%N\r\n", 0x0A, 1, ExplainDeviceStatus, GroupDevice},
    {u"Link Capabilities(%2x):        %E%08x%N\r\n", 0x0C, 2, ExplainLinkCapabilities, GroupLink},
    {u"Link Control(%2x):             %E%04x%N\r\n", 0x10, 1, ExplainLinkControl, GroupLink},
    {u"Link Status(%2x):              %E%04x%N\r\n", 0x12, 1, ExplainLinkStatus, GroupLink},
    {u"Slot Capabilities(%2x):        %E%08x%N\r\n", 0x14, 2, ExplainSlotCapabilities, GroupSlot},
    {u"Slot Control(%2x):             %E%04x%N\r\n", 0x18, 1, ExplainSlotControl, GroupSlot},
    {u"Slot Status(%2x):              %E%04x%N\r\n", 0x1A, 1, ExplainSlotStatus, GroupSlot},
    {u"Root Control(%2x):             %E%04x%N\r\n", 0x1C, 1, ExplainRootControl, GroupRoot},
    {u"Root Capabilities(%2x):        %E%04x%N\r\n", 0x1E, 1, ExplainRootCapabilities, GroupRoot},
    {u"Root Status(%2x):              %E%08x%N\r\n", 0x20, 2, ExplainRootStatus, GroupRoot},
    {nullptr, 0, 0, nullptr, GroupEnd},
};

// Tells whether the registers of a group mean anything for this port type. Those that do not are
// still printed raw, without their fields.
BOOLEAN GroupApplies(PCIE_GROUP Group, CONST UINT8 *Capability) {
  const UINT8 Type = PortType(Capability);
  switch (Group) {
    case GroupCommon:
    case GroupDevice:
      return TRUE;
    case GroupLink:
      // Integrated endpoints and event collectors sit inside the root complex and have no link.
      return Type != 9 && Type != 10;
    case GroupSlot:
      // The port type alone is not enough: the slot registers count only if the slot implemented
      // bit, bit 8 of the capabilities register, is set as well.
      return (Type == 4 || Type == 6) && (UnalignedRead16(Capability + 2) & (1u << 8)) != 0;
    case GroupRoot:
      return Type == 4;
    case GroupEnd:
      break;
  }
  return FALSE;
}

}  // namespace

VOID PciExplainLine(IN UINTN Column, IN CONST CHAR16 *Label, IN CONST CHAR16 *Format, ...) {
  // The value is formatted on its own first, since the variable arguments belong to Format; the
  // outer print then takes label and value as plain strings. A value has to fit in 95 characters
  // and the terminator.
  CHAR16 Value[96];
  VA_LIST Marker;
  VA_START(Marker, Format);
  UnicodeFormatVa(Value, sizeof Value, Format, Marker);
  VA_END(Marker);
  // The two blanks in the format are part of the column, so column 36 pads the label to 34. A
  // column below 2 gives no padding instead of wrapping round.
  const UINTN Width = Column > 2 ? Column - 2 : 0;
  ShellPrintAt(-1, -1, u"  %-*s%E%s%N\r\n", Width, Label, Value);
}

VOID PciExplainExpress(IN CONST UINT8 *Config, IN UINT8 Capability, IN CONST UINT8 *Extended, IN UINT16 Filter) {
  CONST UINT8 *Structure = Config + Capability;
  ShellPrintAt(-1, -1, u"\r\nPci Express device capability structure:\r\n");
  for (const PCIE_EXPLAIN_ROW &Row : mPcieExplainTable) {
    if (Row.Group == GroupEnd) {
      break;
    }
    if (ShellLibCheckExecutionBreak()) {
      // Ctrl-C ends the whole explanation, including the extended capabilities, whereas the break
      // below for lack of room still goes on to them.
      return;
    }
    // A structure near the end of the 256 bytes has no room for its later registers.
    if (UINTN(Capability) + Row.Offset + (1u << Row.Width) > kPciConfigSize) {
      break;
    }
    // With the structure at 0x40, the device control register at offset 8 is shown as 48. The
    // subtraction makes sense only if Config and mPciConfigBase are the same copy.
    ShellPrintAt(-1, -1, Row.Token, UINT32(Structure + Row.Offset - mPciConfigBase),
                 Register(Structure, Row.Offset, Row.Width));
    if (Row.Explain != nullptr && GroupApplies(Row.Group, Structure)) {
      Row.Explain(Structure);
    }
  }
  // The link register is read again here, outside the loop's check, so it needs its own. A
  // structure at 0xF0 just fits, as 0xF0 + 0x0C + 4 = 0x100; at 0xF4 it does not, and the width is
  // given as 0.
  const BOOLEAN HasLink = UINTN(Capability) + kLinkCapabilities + 4 <= kPciConfigSize;
  PciExplainExtended(Extended, Filter, HasLink ? Bits(UnalignedRead32(Structure + kLinkCapabilities), 4, 6) : 0);
}
