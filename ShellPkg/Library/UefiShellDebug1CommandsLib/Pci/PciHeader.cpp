// The common header of pci -i: identity, command and status bits, revision, BIST, header type and class.
#include <Library/BaseLib.h>
#include <Library/ShellLib.h>

#include "PciClassNames.h"
#include "PciExplain.h"

// OffsetOf subtracts this pointer, so it must point into the same buffer as Config before
// PciExplainCommonHeader runs. Pointer subtraction has a meaning only within one buffer.
constinit CONST UINT8 *mPciConfigBase = nullptr;

namespace {

// Index must be below 32, the width of Value. For example, Bit(0x0010, 4) shifts to 1 and returns
// 1.
UINT32 Bit(UINT32 Value, UINTN Index) {
  return (Value >> Index) & 1;
}

// When Config equals the base, the register at Config + 0x0E is printed as offset e, or 0e with a
// two-digit format.
UINT32 OffsetOf(CONST UINT8 *Register) {
  return UINT32(Register - mPciConfigBase);
}

}  // namespace

// Reads bytes 0 to 0x0F, so at least 16 bytes must be readable at Config. The 16-bit registers go
// through UnalignedRead16, so Config needs no particular alignment.
VOID PciExplainCommonHeader(IN CONST UINT8 *Config) {
  ShellPrintAt(-1, -1, u"Vendor ID(%x): %E%04x%N     Device ID(%x): %E%04x%N\r\n", OffsetOf(Config),
               UINT32(UnalignedRead16(Config)), OffsetOf(Config + 2), UINT32(UnalignedRead16(Config + 2)));

  const UINT32 Command = UnalignedRead16(Config + 4);
  ShellPrintAt(-1, -1, u"Command(%x): %E%04x%N\r\n", OffsetOf(Config + 4), Command);
  // An entry's position is its bit number, so the order must not change. Even entries have no line
  // end, which puts two bits on each output line.
  constexpr CONST CHAR16 *kCommandBits[] = {
      u"  (00)I/O space access enabled:       %E%d%N", u"  (01)Memory space access enabled:    %E%d%N\r\n",
      u"  (02)Behave as bus master:           %E%d%N", u"  (03)Monitor special cycle enabled:  %E%d%N\r\n",
      u"  (04)Mem Write & Invalidate enabled: %E%d%N", u"  (05)Palette snooping is enabled:    %E%d%N\r\n",
      u"  (06)Assert PERR# when parity error: %E%d%N", u"  (07)Do address/data stepping:       %E%d%N\r\n",
      u"  (08)SERR# driver enabled:           %E%d%N", u"  (09)Fast back-to-back transact...:  %E%d%N\r\n\r\n",
  };
  // Command bits above 9 appear only in the raw value printed above.
  for (UINTN Index = 0; Index < sizeof(kCommandBits) / sizeof(kCommandBits[0]); ++Index) {
    ShellPrintAt(-1, -1, kCommandBits[Index], Bit(Command, Index));
  }

  const UINT32 Status = UnalignedRead16(Config + 6);
  ShellPrintAt(-1, -1, u"Status(%x): %E%04x%N\r\n", OffsetOf(Config + 6), Status);
  ShellPrintAt(-1, -1, u"  (04)New Capabilities linked list:   %E%d%N", Bit(Status, 4));
  ShellPrintAt(-1, -1, u"  (05)66MHz Capable:                  %E%d%N\r\n", Bit(Status, 5));
  ShellPrintAt(-1, -1, u"  (07)Fast Back-to-Back Capable:      %E%d%N", Bit(Status, 7));
  ShellPrintAt(-1, -1, u"  (08)Master Data Parity Error:       %E%d%N\r\n", Bit(Status, 8));
  // The two-bit mask below can give only 0 to 3, so all four entries are needed. A Status of
  // 0x0280 shifted right by 9 is 1, which selects Medium.
  constexpr CONST CHAR16 *kTimings[] = {u"%E    Fast%N", u"%E  Medium%N", u"%E    Slow%N", u"%EReserved%N"};
  ShellPrintAt(-1, -1, u"  (09)DEVSEL timing:           ");
  ShellPrintAt(-1, -1, kTimings[(Status >> 9) & 3]);
  ShellPrintAt(-1, -1, u"  (11)Signaled Target Abort:          %E%d%N\r\n", Bit(Status, 11));
  ShellPrintAt(-1, -1, u"  (12)Received Target Abort:          %E%d%N", Bit(Status, 12));
  ShellPrintAt(-1, -1, u"  (13)Received Master Abort:          %E%d%N\r\n", Bit(Status, 13));
  ShellPrintAt(-1, -1, u"  (14)Signaled System Error:          %E%d%N", Bit(Status, 14));
  ShellPrintAt(-1, -1, u"  (15)Detected Parity Error:          %E%d%N\r\n", Bit(Status, 15));
  ShellPrintAt(-1, -1, u"\r\n");

  ShellPrintAt(-1, -1, u"Revision ID(%x): %E%02x%N ", OffsetOf(Config + 8), UINT32(Config[8]));
  ShellPrintAt(-1, -1, u"BIST(%02x): ", OffsetOf(Config + 0x0F));
  // Bit 7 tells whether the device can run a self-test, and the low four bits hold its result. A
  // byte of 0x83 prints as capable with return 03.
  if ((Config[0x0F] & 0x80) != 0) {
    ShellPrintAt(-1, -1, u"Capable,Return: %E%02x%N\r\n", UINT32(Config[0x0F] & 0x0F));
  } else {
    ShellPrintAt(-1, -1, u" Incapable\r\n");
  }
  ShellPrintAt(-1, -1, u"Cache Line Size(%x): %E%02x%N                 ", OffsetOf(Config + 0x0C),
               UINT32(Config[0x0C]));
  ShellPrintAt(-1, -1, u"Latency Timer(%x): %E%02x%N\r\n", OffsetOf(Config + 0x0D), UINT32(Config[0x0D]));
  // Bit 7 marks a multi-function device and the other seven bits give the layout, so 0x81 prints
  // as a multi-function P2P bridge.
  const UINT8 HeaderType = Config[0x0E];
  ShellPrintAt(-1, -1, u"Header Type(%02x):    %E%02x%N, ", OffsetOf(Config + 0x0E), UINT32(HeaderType));
  ShellPrintAt(-1, -1, (HeaderType & 0x80) != 0 ? u"Multi-function, " : u"Single function, ");
  constexpr CONST CHAR16 *kLayouts[] = {u"PCI device\r\n", u"P2P bridge\r\n", u"CardBus bridge\r\n"};
  // The bound 3 is the length of kLayouts and must change with it.
  ShellPrintAt(-1, -1, (HeaderType & 0x7F) < 3 ? kLayouts[HeaderType & 0x7F] : u"Reserved\r\n");

  PCI_CLASS_NAMES Names;
  // Packs base class, subclass and interface from high to low byte: 0x0C, 0x03 and 0x30 become
  // 0x0C0330.
  PciClassCodeNames(UINT32(Config[0x0B]) << 16 | UINT32(Config[0x0A]) << 8 | Config[0x09], &Names);
  ShellPrintAt(-1, -1, u"Class: ");
  ShellPrintAt(-1, -1, u"%s - %s - %s", Names.BaseClass, Names.SubClass, Names.PIFClass);
  ShellPrintAt(-1, -1, u"\r\n");
}
