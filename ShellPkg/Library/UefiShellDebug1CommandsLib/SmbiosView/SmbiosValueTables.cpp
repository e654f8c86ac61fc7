// The value tables of the SMBIOS specification, and the lookups over them. Decoded texts go to the console
// itself; titles go to standard output.
#include "SmbiosValueTables.h"

#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellLib.h>

namespace {

// Size, in CHAR16 units, of the buffer SmbiosLookupText writes into. The function takes no size
// argument, so this constant is an agreement between it and its callers: a buffer passed in must
// have room for 66 characters, terminator included. Changing the number changes what each caller
// has to provide.
constexpr UINTN kTextBuffer = 66;

// Builds a table descriptor from a row array. N is deduced from the array reference, so the stored
// count follows the rows when one is added or removed. A plain pointer argument would lose that
// length. The descriptor keeps a pointer to the rows rather than a copy, so the array must live as
// long as the table, which holds for the namespace-scope arrays used here.
template <UINTN N>
constexpr SMBIOS_TEXT_TABLE Table(CONST CHAR16 *Title, const SMBIOS_TEXT_ROW (&Rows)[N]) {
  return {Title, Rows, N};
}

// Decides whether a row applies to a byte. The low byte of the key is the value, or the first
// value of an inclusive range whose last value is the high byte. Key 0x7F18 accepts 0x18 to 0x7F,
// while 0x00FF has high byte 0 and accepts exactly 0xFF.
BOOLEAN Matches(UINT16 Key, UINT8 Value) {
  // The conversion to UINT8 drops the upper half of the key, so 0xFE80 gives 0x80 here and 0xFE on
  // the next line.
  const UINT8 Low = UINT8(Key);
  const UINT8 High = UINT8(Key >> 8);
  // A high byte not greater than the low one does not form a range, and the row then stands for
  // the low byte alone. That is why ordinary keys can be written as plain numbers with a zero high
  // byte. A range starting at 0 works too: 0x3F00 accepts 0x00 to 0x3F.
  return High > Low ? Value >= Low && Value <= High : Value == Low;
}

// Structure type numbers with a gap: nothing covers 44 to 125 or 128 and above, so
// SmbiosLookupText reports those as an undefined value. The blanks inside the quotes are part of
// the output and change its layout if trimmed.
constexpr SMBIOS_TEXT_ROW kStructureTypeRows[] = {
    {0, u" BIOS Information"},
    {1, u" System Information"},
    {2, u" Base Board Information"},
    {3, u" System Enclosure"},
    {4, u" Processor Information"},
    {5, u" Memory Controller Information"},
    {6, u" Memory Module Information"},
    {7, u" Cache Information"},
    {8, u" Port Connector Information"},
    {9, u" System Slots"},
    {10, u" On Board Devices Information  "},
    {11, u" OEM Strings"},
    {12, u" System Configuration Options"},
    {13, u" BIOS Language Information"},
    {14, u" Group Associations"},
    {15, u" System Event Log"},
    {16, u" Physical Memory Array"},
    {17, u" Memory Device"},
    {18, u" 32-bit Memory Error Information"},
    {19, u" Memory Array Mapped Address"},
    {20, u" Memory Device Mapped Address"},
    {21, u" Built-in Pointing Device"},
    {22, u" Portable Battery"},
    {23, u" System Reset"},
    {24, u" Hardware Security"},
    {25, u" System Power Controls"},
    {26, u" Voltage Probe"},
    {27, u" Cooling Device"},
    {28, u" Temperature Probe"},
    {29, u" Electrical Current Probe"},
    {30, u" Out-of-Band Remote Access"},
    {31, u" Boot Integrity Services (BIS) Entry Point"},
    {32, u" System Boot Information"},
    {33, u" 64-bit Memory Error Information"},
    {34, u" Management Device"},
    {35, u" Management Device Component"},
    {36, u" Management Device Threshold Data"},
    {37, u" Memory Channel"},
    {38, u" IPMI Device Information"},
    {39, u" Power Supply"},
    {40, u" Additional Information"},
    {41, u" Onboard Devices Extended Information"},
    {42, u" Management Controller Host Interface"},
    {43, u" TPM Device"},
    {126, u" Inactive"},
    {127, u" End-of-Table "},
};

// Covers 0 to 7 without a gap. The leading blank in each text separates it from the title, which
// ends directly at its colon.
constexpr SMBIOS_TEXT_ROW kWakeupRows[] = {
    {0, u" Reserved"},   {1, u" Other"},      {2, u" Unknown"},      {3, u" APM Timer"},
    {4, u" Modem Ring"}, {5, u" LAN Remote"}, {6, u" Power Switch"}, {7, u" AC Power Restored"},
};

// The keys are bit numbers, not values, so the table belongs with SmbiosDisplayBits. A flag byte
// of 0x09 has bits 0 and 3 set and names the hosting board and the replaceable board.
constexpr SMBIOS_TEXT_ROW kFeatureRows[] = {
    {0, u" Board is a hosting board"}, {1, u" Board requires at least one daughter board"},
    {2, u" Board is removable"},       {3, u" Board is replaceable"},
    {4, u" Board is hot swappable"},
};

// Here 1 is Unknown and 2 is Other, the reverse of the chassis, processor and slot tables. The
// specification numbers board types this way, so the two rows must not be swapped to match the
// others.
constexpr SMBIOS_TEXT_ROW kBoardRows[] = {
    {0x01, u"Unknown"},
    {0x02, u"Other"},
    {0x03, u"Server Blade"},
    {0x04, u"Connectivity Switch"},
    {0x05, u"System Management Module"},
    {0x06, u"Processor Module"},
    {0x07, u"I/O Module"},
    {0x08, u"Memory Module"},
    {0x09, u"Daughter board"},
    {0x0A, u"Motherboard"},
    {0x0B, u"Processor/Memory Module"},
    {0x0C, u"Processor/IO Module "},
    {0x0D, u"Interconnect Board"},
};

// The specification uses bit 7 of the chassis type byte as a lock flag, while these keys stay
// within the low seven bits. The flag has to be masked off before the lookup: 0x03 gives Desktop,
// but 0x83 matches no row.
constexpr SMBIOS_TEXT_ROW kChassisTypeRows[] = {
    {0x01, u"Other"},
    {0x02, u"Unknown"},
    {0x03, u"Desktop"},
    {0x04, u"Low Profile Desktop"},
    {0x05, u"Pizza Box"},
    {0x06, u"Mini Tower"},
    {0x07, u"Tower"},
    {0x08, u"Portable"},
    {0x09, u"LapTop"},
    {0x0A, u"Notebook"},
    {0x0B, u"Hand Held"},
    {0x0C, u"Docking Station"},
    {0x0D, u"All in One"},
    {0x0E, u"Sub Notebook"},
    {0x0F, u"Space-saving"},
    {0x10, u"Lunch Box"},
    {0x11, u"Main Server Chassis"},
    {0x12, u"Expansion Chassis"},
    {0x13, u"SubChassis"},
    {0x14, u"Bus Expansion Chassis"},
    {0x15, u"Peripheral Chassis"},
    {0x16, u"RAID Chassis"},
    {0x17, u"Rack Mount Chassis"},
    {0x18, u"Sealed-case PC"},
    {0x19, u"Multi-system Chassis"},
    {0x1A, u"CompactPCI"},
    {0x1B, u"AdvancedTCA"},
    {0x1C, u"Blade"},
    {0x1D, u"Blade Enclosure"},
    {0x1E, u"Tablet"},
    {0x1F, u"Convertible"},
    {0x20, u"Detachable"},
    {0x21, u"IoT Gateway"},
    {0x22, u"Embedded PC"},
    {0x23, u"Mini PC"},
    {0x24, u"Stick PC"},
};

// State codes for the enclosure, numbered from 1, so a zero byte has no row and comes out as an
// undefined value.
constexpr SMBIOS_TEXT_ROW kChassisStateRows[] = {
    {1, u"Other"}, {2, u"Unknown"}, {3, u"Safe"}, {4, u"Warning"}, {5, u"Critical"}, {6, u"Non-recoverable"},
};

// The value None is a real answer with its own code, 3. It differs from an unmatched byte such as
// 0, which yields the undefined text.
constexpr SMBIOS_TEXT_ROW kSecurityRows[] = {
    {1, u"Other"},
    {2, u"Unknown"},
    {3, u"None"},
    {4, u"External interface locked out"},
    {5, u"External interface enabled"},
};

// Plain value codes, matched one at a time. The leading blanks are printed in addition to the one
// that ends this table's title.
constexpr SMBIOS_TEXT_ROW kProcessorTypeRows[] = {
    {1, u" Other"},          {2, u" Unknown"},       {3, u" Central Processor"},
    {4, u" Math Processor"}, {5, u" DSP Processor"}, {6, u" Video Processor"},
};

// Socket codes run from 0x01 to 0x38 without a gap. A code from 0x39 up falls through to the
// undefined text until a row is added, and adding one needs no other change because the count is
// deduced.
constexpr SMBIOS_TEXT_ROW kUpgradeRows[] = {
    {0x01, u"Other"},
    {0x02, u"Unknown"},
    {0x03, u"Daughter Board"},
    {0x04, u"ZIF Socket"},
    {0x05, u"Replaceable Piggy Back"},
    {0x06, u"None"},
    {0x07, u"LIF Socket"},
    {0x08, u"Slot 1"},
    {0x09, u"Slot 2"},
    {0x0A, u"370-pin socket"},
    {0x0B, u"Slot A"},
    {0x0C, u"Slot M"},
    {0x0D, u"Socket 423"},
    {0x0E, u"Socket A"},
    {0x0F, u"Socket 478"},
    {0x10, u"Socket 754"},
    {0x11, u"Socket 940"},
    {0x12, u"Socket 939"},
    {0x13, u"Socket mPGA604"},
    {0x14, u"Socket LGA771"},
    {0x15, u"Socket LGA775"},
    {0x16, u"Socket S1"},
    {0x17, u"Socket AM2"},
    {0x18, u"Socket F"},
    {0x19, u"Socket LGA1366"},
    {0x1A, u"Socket G34"},
    {0x1B, u"Socket AM3"},
    {0x1C, u"Socket C32"},
    {0x1D, u"Socket LGA1156"},
    {0x1E, u"Socket LGA1567"},
    {0x1F, u"Socket PGA988A"},
    {0x20, u"Socket BGA1288"},
    {0x21, u"Socket rPGA988B"},
    {0x22, u"Socket BGA1023"},
    {0x23, u"Socket BGA1224"},
    {0x24, u"Socket LGA1155"},
    {0x25, u"Socket LGA1356"},
    {0x26, u"Socket LGA2011"},
    {0x27, u"Socket FS1"},
    {0x28, u"Socket FS2"},
    {0x29, u"Socket FM1"},
    {0x2A, u"Socket FM2"},
    {0x2B, u"Socket LGA2011-3"},
    {0x2C, u"Socket LGA1356-3"},
    {0x2D, u"Socket LGA1150"},
    {0x2E, u"Socket BGA1168"},
    {0x2F, u"Socket BGA1234"},
    {0x30, u"Socket BGA1364"},
    {0x31, u"Socket AM4"},
    {0x32, u"Socket LGA1151"},
    {0x33, u"Socket BGA1356"},
    {0x34, u"Socket BGA1440"},
    {0x35, u"Socket BGA1515"},
    {0x36, u"Socket LGA3647-1"},
    {0x37, u"Socket SP3"},
    {0x38, u"Socket SP3r2"},
};

// Keys are bit positions. A characteristics value of 0x000C sets bits 2 and 3 and is shown as
// 64-bit capable and multi-core. Bits from 7 up have no row, so SmbiosPrintBits reports them as
// reserved.
constexpr SMBIOS_TEXT_ROW kCharacteristicRows[] = {
    {0, u" Reserved"},
    {1, u" Unknown"},
    {2, u" 64-bit Capable"},
    {3, u" Multi-Core"},
    {4, u" Hardware Thread"},
    {5, u" Execute Protection"},
    {6, u" Enhanced Virtualization"},
};

// Bit positions again, since a cache may support several SRAM types at once: 0x0028 sets bits 3
// and 5 and prints Burst and Synchronous, joined by a bar.
constexpr SMBIOS_TEXT_ROW kSramRows[] = {
    {0, u"Other"},          {1, u"Unknown"},     {2, u"Non-Burst"},    {3, u"Burst"},
    {4, u"Pipeline Burst"}, {5, u"Synchronous"}, {6, u"Asynchronous"},
};

// Kept apart from the similar table for memory arrays, because the codes differ at the end: 7
// means CRC for a memory array but has no meaning in this table.
constexpr SMBIOS_TEXT_ROW kCacheEccRows[] = {
    {1, u"Other"}, {2, u"Unknown"}, {3, u"None"}, {4, u"Parity"}, {5, u"Single-bit ECC"}, {6, u"Multi-bit ECC"},
};

// One code per cache, not a bit mask: 5 means Unified, and is not a combination of other rows.
constexpr SMBIOS_TEXT_ROW kCacheTypeRows[] = {
    {1, u"Other"}, {2, u"Unknown"}, {3, u"Instruction"}, {4, u"Data"}, {5, u"Unified"},
};

// The codes do not rise with the number of ways: 8 is 16-way, 9 is 12-way and 0x0E is 20-way.
// Sorting or computing the text from the code would give wrong answers, so each pair has to stay
// as listed.
constexpr SMBIOS_TEXT_ROW kAssociativityRows[] = {
    {1, u"Other"},
    {2, u"Unknown"},
    {3, u"Direct Mapped"},
    {4, u"2-way Set-Associative"},
    {5, u"4-way Set-Associative"},
    {6, u"Fully Associative"},
    {7, u"8-way Set-Associative"},
    {8, u"16-way Set-Associative"},
    {9, u"12-way Set-Associative"},
    {0x0A, u"24-way Set-Associative"},
    {0x0B, u"32-way Set-Associative"},
    {0x0C, u"48-way Set-Associative"},
    {0x0D, u"64-way Set-Associative"},
    {0x0E, u"20-way Set-Associative"},
};

// The codes come in two blocks, 0x01 to 0x23 and 0xA0 to 0xB6, and bytes between them are
// undefined. Some texts here are longer than the 64 characters that SmbiosLookupText copies, so
// their printed form is shortened.
constexpr SMBIOS_TEXT_ROW kSlotTypeRows[] = {
    {0x01, u"Other"},
    {0x02, u"Unknown"},
    {0x03, u"ISA"},
    {0x04, u"MCA"},
    {0x05, u"EISA"},
    {0x06, u"PCI"},
    {0x07, u"PC Card (PCMCIA)"},
    {0x08, u"VL-VESA"},
    {0x09, u"Proprietary"},
    {0x0A, u"Processor Card Slot"},
    {0x0B, u"Proprietary Memory Card Slot"},
    {0x0C, u"I/O Riser Card Slot"},
    {0x0D, u"NuBus"},
    {0x0E, u"PCI - 66MHz Capable"},
    {0x0F, u"AGP"},
    {0x10, u"AGP 2X"},
    {0x11, u"AGP 4X"},
    {0x12, u"PCI-X"},
    {0x13, u"AGP 8X"},
    {0x14, u"M.2 Socket 1-DP (Mechanical Key A)"},
    {0x15, u"M.2 Socket 1-SD (Mechanical Key E)"},
    {0x16, u"M.2 Socket 2 (Mechanical Key B)"},
    {0x17, u"M.2 Socket 3 (Mechanical Key M)"},
    {0x18, u"MXM Type I"},
    {0x19, u"MXM Type II"},
    {0x1A, u"MXM Type III (standard connector)"},
    {0x1B, u"MXM Type III (HE connector)"},
    {0x1C, u"MXM Type IV"},
    {0x1D, u"MXM 3.0 Type A"},
    {0x1E, u"MXM 3.0 Type B"},
    {0x1F, u"PCI Express Gen 2 SFF-8639"},
    {0x20, u"PCI Express Gen 3 SFF-8639"},
    {0x21, u"PCI Express Mini 52-pin (CEM spec. 2.0) with bottom-side keep-outs"},
    {0x22, u"PCI Express Mini 52-pin (CEM spec. 2.0) without bottom-side keep-outs"},
    {0x23, u"PCI Express Mini 76-pin (CEM spec. 2.0)"},
    {0xA0, u"PC-98/C20"},
    {0xA1, u"PC-98/C24"},
    {0xA2, u"PC-98/E"},
    {0xA3, u"PC-98/Local Bus"},
    {0xA4, u"PC-98/Card"},
    {0xA5, u"PCI Express"},
    {0xA6, u"PCI Express X1"},
    {0xA7, u"PCI Express X2"},
    {0xA8, u"PCI Express X4"},
    {0xA9, u"PCI Express X8"},
    {0xAA, u"PCI Express X16"},
    {0xAB, u"PCI Express Gen 2"},
    {0xAC, u"PCI Express Gen 2 X1"},
    {0xAD, u"PCI Express Gen 2 X2"},
    {0xAE, u"PCI Express Gen 2 X4"},
    {0xAF, u"PCI Express Gen 2 X8"},
    {0xB0, u"PCI Express Gen 2 X16"},
    {0xB1, u"PCI Express Gen 3"},
    {0xB2, u"PCI Express Gen 3 X1"},
    {0xB3, u"PCI Express Gen 3 X2"},
    {0xB4, u"PCI Express Gen 3 X4"},
    {0xB5, u"PCI Express Gen 3 X8"},
    {0xB6, u"PCI Express Gen 3 X16"},
};

// Codes 3 to 7 name a width in bits, while 8 to 0x0E name a lane count. The code is therefore an
// index and not a width: 0x08 means x1, not 8 bit, which is code 0x03.
constexpr SMBIOS_TEXT_ROW kBusWidthRows[] = {
    {0x01, u"Other"},    {0x02, u"Unknown"},    {0x03, u"8 bit"},      {0x04, u"16 bit"},     {0x05, u"32 bit"},
    {0x06, u"64 bit"},   {0x07, u"128 bit"},    {0x08, u"1x or x1"},   {0x09, u"2x or x2"},   {0x0A, u"4x or x4"},
    {0x0B, u"8x or x8"}, {0x0C, u"12x or x12"}, {0x0D, u"16x or x16"}, {0x0E, u"32x or x32"},
};

// Plain value codes from 1 to 4; a byte outside them is shown as undefined, not as Unknown, which
// is the distinct code 2.
constexpr SMBIOS_TEXT_ROW kUsageRows[] = {{1, u"Other"}, {2, u"Unknown"}, {3, u"Available"}, {4, u"In use"}};
// Value codes like those for usage. They share the numbers 1 to 4 but not the meanings, so the two
// tables are not interchangeable.
constexpr SMBIOS_TEXT_ROW kLengthRows[] = {{1, u"Other"}, {2, u"Unknown"}, {3, u"Short length"}, {4, u"Long length"}};

// Bit positions covering all eight bits of a byte, so a byte-sized value leaves nothing to report
// as reserved. The long texts are not shortened, because SmbiosPrintBits prints the row text
// directly without the fixed buffer.
constexpr SMBIOS_TEXT_ROW kSlot1Rows[] = {
    {0, u"Characteristics Unknown"},
    {1, u"Provides 5.0 Volts"},
    {2, u"Provides 3.3 Volts"},
    {3, u"Slot's opening is shared with another slot, e.g. PCI/EISA shared slot."},
    {4, u"PC Card slot supports PC Card-16"},
    {5, u"PC Card slot supports CardBus"},
    {6, u"PC Card slot supports Zoom Video "},
    {7, u"PC Card slot supports Modem Ring Resume "},
};
// Only bits 0 to 2 have names. For 0x09, bit 0 prints the power management text and the remaining
// 0x08 is reported as a reserved bit.
constexpr SMBIOS_TEXT_ROW kSlot2Rows[] = {
    {0, u"PCI slot supports Power Management Enable (PME#) signal"},
    {1, u"Slot supports hot-plug devices"},
    {2, u"PCI slot supports SMBus signal"},
};

// Together the single codes and the ranges cover each byte value, so a lookup here does not end in
// the undefined text. Key 0x7F18 spans 0x18 to 0x7F and 0xFE80 spans 0x80 to 0xFE; 0xFF is a
// single value with its own row. The ranges do not overlap, so the order of the rows does not
// affect the result.
constexpr SMBIOS_TEXT_ROW kEventLogTypeRows[] = {
    {0x00, u" Reserved."},
    {0x01, u" Single-bit ECC memory error"},
    {0x02, u" Multi-bit ECC memory error"},
    {0x03, u" Parity memory error"},
    {0x04, u" Bus time-out"},
    {0x05, u" I/O Channel Check"},
    {0x06, u" Software NMI"},
    {0x07, u" POST Memory Resize"},
    {0x08, u" POST Error"},
    {0x09, u" PCI Parity Error"},
    {0x0A, u" PCI System Error"},
    {0x0B, u" CPU Failure"},
    {0x0C, u" EISA FailSafe Timer time-out"},
    {0x0D, u" Correctable memory log disabled"},
    {0x0E, u" Logging disabled for a specific Event Type"},
    {0x0F, u" Reserved"},
    {0x10, u" System Limit Exceeded"},
    {0x11, u" Asynchronous hardware timer expired and issued a system reset"},
    {0x12, u" System configuration information"},
    {0x13, u" Hard-disk information"},
    {0x14, u" System reconfigured"},
    {0x15, u" Uncorrectable CPU-complex error"},
    {0x16, u" Log Area Reset/Cleared"},
    {0x17, u" System boot"},
    {0x7F18, u" Unused by SMBIOS specification"},
    {0xFE80, u" Available for system- and OEM-specific assignments"},
    {0xFF, u" End of log"},
};

// The last two keys are ranges: 0x7F07 covers 7 to 0x7F, and 0xFF80 covers 0x80 to 0xFF. With rows
// 0 to 6 before them, each byte value finds a text. A new code taken from a range needs the start
// of that range moved, or a row placed before it, because the first match wins.
constexpr SMBIOS_TEXT_ROW kDataFormatRows[] = {
    {0, u" None "},
    {1, u" Handle "},
    {2, u" Multiple-Event "},
    {3, u" Multiple-Event Handle "},
    {4, u" POST Results Bitmap "},
    {5, u" System Management Type"},
    {6, u" Multiple-Event System Management Type "},
    {0x7F07, u" Unused "},
    {0xFF80, u" OEM assigned "},
};

// General locations use 0x01 to 0x0A and the PC-98 cards start at 0xA0. The gap is part of the
// numbering, so keys cannot be replaced by array positions.
constexpr SMBIOS_TEXT_ROW kArrayLocationRows[] = {
    {0x01, u"Other"},
    {0x02, u"Unknown"},
    {0x03, u"System board or motherboard"},
    {0x04, u"ISA add-on card"},
    {0x05, u"EISA add-on card"},
    {0x06, u"PCI add-on card"},
    {0x07, u"MCA add-on card"},
    {0x08, u"PCMCIA add-on card"},
    {0x09, u"Proprietary add-on card"},
    {0x0A, u"NuBus"},
    {0xA0, u"PC-98/C20 add-on card"},
    {0xA1, u"PC-98/C24 add-on card"},
    {0xA2, u"PC-98/E add-on card"},
    {0xA3, u"PC-98/Local bus add-on card"},
};

// Value codes for what the array is used for, one per array; 0 and codes above 7 have no row.
constexpr SMBIOS_TEXT_ROW kArrayUseRows[] = {
    {0x01, u"Other"},        {0x02, u"Unknown"},          {0x03, u"System memory"}, {0x04, u"Video memory"},
    {0x05, u"Flash memory"}, {0x06, u"Non-volatile RAM"}, {0x07, u"Cache memory"},
};

// Nearly the same as the cache table, with CRC added as code 7. Merging the two would make a cache
// byte of 7 print CRC instead of the undefined text.
constexpr SMBIOS_TEXT_ROW kArrayEccRows[] = {
    {0x01, u"Other"},          {0x02, u"Unknown"},       {0x03, u"None"}, {0x04, u"Parity"},
    {0x05, u"Single-bit ECC"}, {0x06, u"Multi-bit ECC"}, {0x07, u"CRC"},
};

// Contiguous codes from 0x01 to 0x0F, read across each line before moving down.
constexpr SMBIOS_TEXT_ROW kFormFactorRows[] = {
    {0x01, u"Other"},  {0x02, u"Unknown"}, {0x03, u"SIMM"},         {0x04, u"SIP"},
    {0x05, u"Chip"},   {0x06, u"DIP"},     {0x07, u"ZIP"},          {0x08, u"Proprietary Card"},
    {0x09, u"DIMM"},   {0x0A, u"TSOP"},    {0x0B, u"Row of chips"}, {0x0C, u"RIMM"},
    {0x0D, u"SODIMM"}, {0x0E, u"SRIMM"},   {0x0F, u"FB-DIMM"},
};

// Codes 0x15 to 0x17 are left out between DDR2 FB-DIMM and DDR3, because the specification
// reserves them. Such a byte gives the undefined text, and the later rows must keep their explicit
// numbers.
constexpr SMBIOS_TEXT_ROW kDeviceTypeRows[] = {
    {0x01, u"Other"},  {0x02, u"Unknown"}, {0x03, u"DRAM"},  {0x04, u"EDRAM"}, {0x05, u"VRAM"},
    {0x06, u"SRAM"},   {0x07, u"RAM"},     {0x08, u"ROM"},   {0x09, u"FLASH"}, {0x0A, u"EEPROM"},
    {0x0B, u"FEPROM"}, {0x0C, u"EPROM"},   {0x0D, u"CDRAM"}, {0x0E, u"3DRAM"}, {0x0F, u"SDRAM"},
    {0x10, u"SGRAM"},  {0x11, u"RDRAM"},   {0x12, u"DDR"},   {0x13, u"DDR2"},  {0x14, u"DDR2 FB-DIMM"},
    {0x18, u"DDR3"},   {0x19, u"FBD2"},    {0x1A, u"DDR4"},  {0x1B, u"LPDDR"}, {0x1C, u"LPDDR2"},
    {0x1D, u"LPDDR3"}, {0x1E, u"LPDDR4"},
};

// Bit positions in a word, starting at bit 1. A value of 0x2080 sets bits 7 and 13 and prints
// Synchronous, then Registered (Buffered). Bits 0 and 15 have no row, so when set they appear in
// the reserved remainder.
constexpr SMBIOS_TEXT_ROW kTypeDetailRows[] = {
    {1, u"Other"},
    {2, u"Unknown"},
    {3, u"Fast-paged"},
    {4, u"Static column"},
    {5, u"Pseudo-STATIC"},
    {6, u"RAMBUS "},
    {7, u"Synchronous"},
    {8, u"CMOS"},
    {9, u"EDO"},
    {10, u"Window DRAM"},
    {11, u"Cache DRAM"},
    {12, u"Non-volatile"},
    {13, u"Registered (Buffered)"},
    {14, u"Unbuffered (Unregistered)"},
};

// The processor families of the SMBIOS specification (8-bit values, then those only Processor Family 2 has).
struct FAMILY_NAME {
  // A full 16-bit number compared for equality, which is why this type exists beside the row type
  // of the other tables. Read as a range key, 0x0100 would mean the values 0 to 1 instead of
  // ARMv7.
  UINT16 Family;
  // The text already ends in a carriage return and line feed, unlike the row texts, so code that
  // prints it need not add a line ending.
  CONST CHAR16 *Name;
};
// Gaps in the numbers are intended and lead to the fallback text in SmbiosProcessorFamily. There
// is no row for 0xFE, which in the specification's 8-bit field means that the family is held in
// Processor Family 2. A caller must therefore pick the right field first and pass the resulting
// number. The rows are in rising order for reading; the search does not depend on it.
constexpr FAMILY_NAME kFamilies[] = {
    {0x1, u"Other\r\n"},
    {0x2, u"Unknown\r\n"},
    {0x3, u"8086\r\n"},
    {0x4, u"80286\r\n"},
    {0x5, u"386 processor\r\n"},
    {0x6, u"486 processor\r\n"},
    {0x7, u"8087\r\n"},
    {0x8, u"80287\r\n"},
    {0x9, u"80387\r\n"},
    {0xA, u"80487\r\n"},
    {0xB, u"Pentium processor\r\n"},
    {0xC, u"Pentium Pro processor\r\n"},
    {0xD, u"Pentium II processor\r\n"},
    {0xE, u"Pentium processor with MMX technology\r\n"},
    {0xF, u"Celeron processor\r\n"},
    {0x10, u"Pentium II Xeon processor\r\n"},
    {0x11, u"Pentium III processor\r\n"},
    {0x12, u"M1 Family\r\n"},
    {0x13, u"M2 Family\r\n"},
    {0x14, u"Celeron M processor\r\n"},
    {0x15, u"Pentium 4 HT processor\r\n"},
    {0x18, u"AMD Duron Processor Family\r\n"},
    {0x19, u"K5 Family\r\n"},
    {0x1A, u"K6 Family\r\n"},
    {0x1B, u"K6-2\r\n"},
    {0x1C, u"K6-3\r\n"},
    {0x1D, u"AMD Athlon Processor Family\r\n"},
    {0x1E, u"AMD29000 Family\r\n"},
    {0x1F, u"K6-2+\r\n"},
    {0x20, u"Power PC Family\r\n"},
    {0x21, u"Power PC 601\r\n"},
    {0x22, u"Power PC 603\r\n"},
    {0x23, u"Power PC 603+\r\n"},
    {0x24, u"Power PC 604\r\n"},
    {0x25, u"Power PC 620\r\n"},
    {0x26, u"Power PC x704\r\n"},
    {0x27, u"Power PC 750\r\n"},
    {0x28, u"Core Duo processor\r\n"},
    {0x29, u"Core Duo mobile processor\r\n"},
    {0x2A, u"Core Solo mobile processor\r\n"},
    {0x2B, u"Atom processor\r\n"},
    {0x2C, u"Core M processor\r\n"},
    {0x2D, u"Core m3 processor\r\n"},
    {0x2E, u"Core m5 processor\r\n"},
    {0x2F, u"Core m7 processor\r\n"},
    {0x30, u"Alpha Family\r\n"},
    {0x31, u"Alpha 21064\r\n"},
    {0x32, u"Alpha 21066\r\n"},
    {0x33, u"Alpha 21164\r\n"},
    {0x34, u"Alpha 21164PC\r\n"},
    {0x35, u"Alpha 21164a\r\n"},
    {0x36, u"Alpha 21264\r\n"},
    {0x37, u"Alpha 21364\r\n"},
    {0x38, u"AMD Turion II Ultra Dual-Core Mobile M Processor Family\r\n"},
    {0x39, u"AMD Turion II Dual-Core Mobile M Processor Family\r\n"},
    {0x3A, u"AMD Athlon II Dual-Core M Processor Family\r\n"},
    {0x3B, u"AMD Opteron 6100 Series Processor\r\n"},
    {0x3C, u"AMD Opteron 4100 Series Processor\r\n"},
    {0x3D, u"AMD Opteron 6200 Series Processor\r\n"},
    {0x3E, u"AMD Opteron 4200 Series Processor\r\n"},
    {0x3F, u"AMD FX Series Processor\r\n"},
    {0x40, u"MIPS Family\r\n"},
    {0x41, u"MIPS R4000\r\n"},
    {0x42, u"MIPS R4200\r\n"},
    {0x43, u"MIPS R4400\r\n"},
    {0x44, u"MIPS R4600\r\n"},
    {0x45, u"MIPS R10000\r\n"},
    {0x46, u"AMD C-Series Processor\r\n"},
    {0x47, u"AMD E-Series Processor\r\n"},
    {0x48, u"AMD A-Series Processor\r\n"},
    {0x49, u"AMD G-Series Processor\r\n"},
    {0x4A, u"AMD Z-Series Processor\r\n"},
    {0x4B, u"AMD R-Series Processor\r\n"},
    {0x4C, u"AMD Opteron 4300 Series Processor\r\n"},
    {0x4D, u"AMD Opteron 6300 Series Processor\r\n"},
    {0x4E, u"AMD Opteron 3300 Series Processor\r\n"},
    {0x4F, u"AMD FirePro Series Processor\r\n"},
    {0x50, u"SPARC Family\r\n"},
    {0x51, u"SuperSPARC\r\n"},
    {0x52, u"microSPARC II\r\n"},
    {0x53, u"microSPARC IIep\r\n"},
    {0x54, u"UltraSPARC\r\n"},
    {0x55, u"UltraSPARC II\r\n"},
    {0x56, u"UltraSPARC Iii\r\n"},
    {0x57, u"UltraSPARC III\r\n"},
    {0x58, u"UltraSPARC IIIi\r\n"},
    {0x60, u"68040 Family\r\n"},
    {0x61, u"68xxx\r\n"},
    {0x62, u"68000\r\n"},
    {0x63, u"68010\r\n"},
    {0x64, u"68020\r\n"},
    {0x65, u"68030\r\n"},
    {0x66, u"AMD Athlon X4 Quad-Core Processor Family\r\n"},
    {0x67, u"AMD Opteron X1000 Series Processor\r\n"},
    {0x68, u"AMD Opteron X2000 Series APU\r\n"},
    {0x69, u"AMD Opteron A-Series Processor\r\n"},
    {0x6A, u"AMD Opteron X3000 Series APU\r\n"},
    {0x6B, u"AMD Zen Processor Family\r\n"},
    {0x70, u"Hobbit Family\r\n"},
    {0x78, u"Crusoe TM5000 Family\r\n"},
    {0x79, u"Crusoe TM3000 Family\r\n"},
    {0x7A, u"Efficeon TM8000 Family\r\n"},
    {0x80, u"Weitek\r\n"},
    {0x82, u"Itanium processor\r\n"},
    {0x83, u"AMD Athlon 64 Processor Family\r\n"},
    {0x84, u"AMD Opteron Processor Family\r\n"},
    {0x85, u"AMD Sempron Processor Family\r\n"},
    {0x86, u"AMD Turion 64 Mobile Technology\r\n"},
    {0x87, u"Dual-Core AMD Opteron Processor Family\r\n"},
    {0x88, u"AMD Athlon 64 X2 Dual-Core Processor Family\r\n"},
    {0x89, u"AMD Turion 64 X2 Mobile Technology\r\n"},
    {0x8A, u"Quad-Core AMD Opteron Processor Family\r\n"},
    {0x8B, u"Third-Generation AMD Opteron Processor Family\r\n"},
    {0x8C, u"AMD Phenom FX Quad-Core Processor Family\r\n"},
    {0x8D, u"AMD Phenom X4 Quad-Core Processor Family\r\n"},
    {0x8E, u"AMD Phenom X2 Dual-Core Processor Family\r\n"},
    {0x8F, u"AMD Athlon X2 Dual-Core Processor Family\r\n"},
    {0x90, u"PA-RISC Family\r\n"},
    {0x91, u"PA-RISC 8500\r\n"},
    {0x92, u"PA-RISC 8000\r\n"},
    {0x93, u"PA-RISC 7300LC\r\n"},
    {0x94, u"PA-RISC 7200\r\n"},
    {0x95, u"PA-RISC 7100LC\r\n"},
    {0x96, u"PA-RISC 7100\r\n"},
    {0xA0, u"V30 Family\r\n"},
    {0xA1, u"Quad-Core Xeon processor 3200 Series\r\n"},
    {0xA2, u"Dual-Core Xeon processor 3000 Series\r\n"},
    {0xA3, u"Quad-Core Xeon processor 5300 Series\r\n"},
    {0xA4, u"Dual-Core Xeon processor 5100 Series\r\n"},
    {0xA5, u"Dual-Core Xeon processor 5000 Series\r\n"},
    {0xA6, u"Dual-Core Xeon processor LV\r\n"},
    {0xA7, u"Dual-Core Xeon processor ULV\r\n"},
    {0xA8, u"Dual-Core Xeon processor 7100 Series\r\n"},
    {0xA9, u"Quad-Core Xeon processor 5400 Series\r\n"},
    {0xAA, u"Quad-Core Xeon processor\r\n"},
    {0xAB, u"Dual-Core Xeon processor 5200 Series\r\n"},
    {0xAC, u"Dual-Core Xeon processor 7200 Series\r\n"},
    {0xAD, u"Quad-Core Xeon processor 7300 Series\r\n"},
    {0xAE, u"Quad-Core Xeon processor 7400 Series\r\n"},
    {0xAF, u"Multi-Core Xeon processor 7400 Series\r\n"},
    {0xB0, u"Pentium III Xeon processor\r\n"},
    {0xB1, u"Pentium III Processor with SpeedStep Technology\r\n"},
    {0xB2, u"Pentium 4 Processor\r\n"},
    {0xB3, u"Xeon processor\r\n"},
    {0xB4, u"AS400 Family\r\n"},
    {0xB5, u"Xeon processor MP\r\n"},
    {0xB6, u"AMD Athlon XP Processor Family\r\n"},
    {0xB7, u"AMD Athlon MP Processor Family\r\n"},
    {0xB8, u"Itanium 2 processor\r\n"},
    {0xB9, u"Pentium M processor\r\n"},
    {0xBA, u"Celeron D processor\r\n"},
    {0xBB, u"Pentium D processor\r\n"},
    {0xBC, u"Pentium Processor Extreme Edition\r\n"},
    {0xBD, u"Core Solo Processor\r\n"},
    {0xBF, u"Core 2 Duo Processor\r\n"},
    {0xC0, u"Core 2 Solo processor\r\n"},
    {0xC1, u"Core 2 Extreme processor\r\n"},
    {0xC2, u"Core 2 Quad processor\r\n"},
    {0xC3, u"Core 2 Extreme mobile processor\r\n"},
    {0xC4, u"Core 2 Duo mobile processor\r\n"},
    {0xC5, u"Core 2 Solo mobile processor\r\n"},
    {0xC6, u"Core i7 processor\r\n"},
    {0xC7, u"Dual-Core Celeron processor\r\n"},
    {0xC8, u"IBM390 Family\r\n"},
    {0xC9, u"G4\r\n"},
    {0xCA, u"G5\r\n"},
    {0xCB, u"ESA/390 G6\r\n"},
    {0xCC, u"z/Architecture base\r\n"},
    {0xCD, u"Core i5 processor\r\n"},
    {0xCE, u"Core i3 processor\r\n"},
    {0xD2, u"VIA C7-M Processor Family\r\n"},
    {0xD3, u"VIA C7-D Processor Family\r\n"},
    {0xD4, u"VIA C7 Processor Family\r\n"},
    {0xD5, u"VIA Eden Processor Family\r\n"},
    {0xD6, u"Multi-Core Xeon processor\r\n"},
    {0xD7, u"Dual-Core Xeon processor 3xxx Series\r\n"},
    {0xD8, u"Quad-Core Xeon processor 3xxx Series\r\n"},
    {0xDA, u"Dual-Core Xeon processor 5xxx Series\r\n"},
    {0xDB, u"Quad-Core Xeon processor 5xxx Series\r\n"},
    {0xDD, u"Dual-Core Xeon processor 7xxx Series\r\n"},
    {0xDE, u"Quad-Core Xeon processor 7xxx Series\r\n"},
    {0xDF, u"Multi-Core Xeon processor 7xxx Series\r\n"},
    {0xE0, u"Multi-Core Xeon processor 3400 Series\r\n"},
    {0xE4, u"AMD Opteron 3000 Series Processor\r\n"},
    {0xE5, u"AMD Sempron II Processor\r\n"},
    {0xE6, u"Embedded AMD Opteron Quad-Core Processor Family\r\n"},
    {0xE7, u"AMD Phenom Triple-Core Processor Family\r\n"},
    {0xE8, u"AMD Turion Ultra Dual-Core Mobile Processor Family\r\n"},
    {0xE9, u"AMD Turion Dual-Core Mobile Processor Family\r\n"},
    {0xEA, u"AMD Athlon Dual-Core Processor Family\r\n"},
    {0xEB, u"AMD Sempron SI Processor Family\r\n"},
    {0xEC, u"AMD Phenom II Processor Family\r\n"},
    {0xED, u"AMD Athlon II Processor Family\r\n"},
    {0xEE, u"Six-Core AMD Opteron Processor Family\r\n"},
    {0xEF, u"AMD Sempron M Processor Family\r\n"},
    {0xFA, u"i860\r\n"},
    {0xFB, u"i960\r\n"},
    {0x100, u"ARMv7\r\n"},
    {0x101, u"ARMv8\r\n"},
    {0x104, u"SH-3\r\n"},
    {0x105, u"SH-4\r\n"},
    {0x118, u"ARM\r\n"},
    {0x119, u"StrongARM\r\n"},
    {0x12C, u"6x86\r\n"},
    {0x12D, u"MediaGX\r\n"},
    {0x12E, u"MII\r\n"},
    {0x140, u"WinChip\r\n"},
    {0x15E, u"DSP\r\n"},
    {0x1F4, u"Video Processor\r\n"},
};

}  // namespace

// This table has no title. It suits SmbiosLookupText, which takes the rows and never reads a
// title, whereas the two display functions print the title without testing it for null.
constinit const SMBIOS_TEXT_TABLE kStructureTypes = Table(nullptr, kStructureTypeRows);
// As with the other tables, constinit makes the compiler reject an initialiser that is not a
// constant expression. The descriptor is ready without any constructor running at start-up, and
// const keeps it unchanged afterwards.
constinit const SMBIOS_TEXT_TABLE kSystemWakeupTypes = Table(u"System Wakeup Type:", kWakeupRows);
// A table of bit numbers has the same type as a table of values, so the compiler cannot catch a
// mix-up. This one has to go to SmbiosDisplayBits; SmbiosDisplayText would treat the flag byte as
// one code.
constinit const SMBIOS_TEXT_TABLE kBaseboardFeatureFlags = Table(u"Base Board Feature Flags:", kFeatureRows);
constinit const SMBIOS_TEXT_TABLE kBoardTypes = Table(u"Base Board Board Type:", kBoardRows);
// The value handed over with this table should already be without the lock flag, because the
// lookup compares the whole byte.
constinit const SMBIOS_TEXT_TABLE kChassisTypes = Table(u"System Enclosure or Chassis Types:", kChassisTypeRows);
constinit const SMBIOS_TEXT_TABLE kChassisStates = Table(u"System Enclosure or Chassis Status: ", kChassisStateRows);
constinit const SMBIOS_TEXT_TABLE kChassisSecurity =
    Table(u"System Enclosure or Chassis Security Status: ", kSecurityRows);
constinit const SMBIOS_TEXT_TABLE kProcessorTypes = Table(u"Processor Type: ", kProcessorTypeRows);
constinit const SMBIOS_TEXT_TABLE kProcessorUpgrades = Table(u"Processor Upgrade: ", kUpgradeRows);
// Meant for the bit display. With 0x84, bit 2 prints its name and 0x80 remains as a reserved bit.
constinit const SMBIOS_TEXT_TABLE kProcessorCharacteristics =
    Table(u"Processor Characteristics: ", kCharacteristicRows);
// Another bit table; as a value lookup, 0x0020 would find nothing, although bit 5 has the name
// Synchronous.
constinit const SMBIOS_TEXT_TABLE kCacheSramTypes = Table(u"Cache SRAM Type: ", kSramRows);
constinit const SMBIOS_TEXT_TABLE kCacheErrorCorrection = Table(u"Cache Error Correcting Type: ", kCacheEccRows);
constinit const SMBIOS_TEXT_TABLE kSystemCacheTypes = Table(u"Cache System Cache Type:", kCacheTypeRows);
constinit const SMBIOS_TEXT_TABLE kCacheAssociativity = Table(u"Cache Associativity:", kAssociativityRows);
constinit const SMBIOS_TEXT_TABLE kSlotTypes = Table(u"System Slot Type: ", kSlotTypeRows);
constinit const SMBIOS_TEXT_TABLE kSlotDataBusWidths = Table(u"System Slot Data Bus Width: ", kBusWidthRows);
constinit const SMBIOS_TEXT_TABLE kSlotUsages = Table(u"System Slot Current Usage: ", kUsageRows);
constinit const SMBIOS_TEXT_TABLE kSlotLengths = Table(u"System Slot Length: ", kLengthRows);
// The two slot characteristics bytes have separate tables because bit 0 means something different
// in each. They are decoded one byte at a time, not as one 16-bit value.
constinit const SMBIOS_TEXT_TABLE kSlotCharacteristics1 = Table(u"Slot characteristics 1: ", kSlot1Rows);
constinit const SMBIOS_TEXT_TABLE kSlotCharacteristics2 = Table(u"Slot characteristics 2: ", kSlot2Rows);
// This table holds range keys and works with SmbiosLookupText. In SmbiosPrintBits a key such as
// 0x7F18 is not below 32 and would be skipped.
constinit const SMBIOS_TEXT_TABLE kEventLogTypes = Table(u"System Event Log Type: ", kEventLogTypeRows);
constinit const SMBIOS_TEXT_TABLE kEventLogDataFormats =
    Table(u"Event Log Variable Data Format Types: ", kDataFormatRows);
constinit const SMBIOS_TEXT_TABLE kMemoryArrayLocations =
    Table(u"Physical Memory Array Location: ", kArrayLocationRows);
constinit const SMBIOS_TEXT_TABLE kMemoryArrayUses = Table(u"Physical Memory Array Use: ", kArrayUseRows);
constinit const SMBIOS_TEXT_TABLE kMemoryArrayErrorCorrection =
    Table(u"Physical Memory Array Error Correction Types: ", kArrayEccRows);
constinit const SMBIOS_TEXT_TABLE kMemoryFormFactors = Table(u"Memory Device - Form Factor: ", kFormFactorRows);
constinit const SMBIOS_TEXT_TABLE kMemoryDeviceTypes = Table(u"Memory Device - Type: ", kDeviceTypeRows);
// The type detail word is wider than a byte, so it needs the UINT32 parameter of
// SmbiosDisplayBits; narrowing it to 8 bits would lose names such as Non-volatile at bit 12.
constinit const SMBIOS_TEXT_TABLE kMemoryTypeDetails = Table(u"Memory Device - Type Detail: ", kTypeDetailRows);

// More of the specification's tables, each numbered from its first value on.
namespace {
// A single value code, unlike the correcting capability that follows: 4 means 8-bit parity here,
// not bit 2.
constexpr SMBIOS_TEXT_ROW kMemoryErrorDetectingRows[] = {
    {1, u"Other"},      {2, u"Unknown"},    {3, u"None"},        {4, u"8-bit Parity"},
    {5, u"32-bit ECC"}, {6, u"64-bit ECC"}, {7, u"128-bit ECC"}, {8, u"CRC"},
};
// Bit positions starting at 0, since a controller may have several capabilities. A byte of 0x28
// sets bits 3 and 5 and names single-bit correction and error scrubbing.
constexpr SMBIOS_TEXT_ROW kMemoryErrorCorrectingRows[] = {
    {0, u"Other"},
    {1, u"Unknown"},
    {2, u"None"},
    {3, u"Single-Bit Error Correcting"},
    {4, u"Double-Bit Error Correcting"},
    {5, u"Error Scrubbing"},
};
// The code is an index, not the number of ways: 5 means four-way and 7 means sixteen-way.
constexpr SMBIOS_TEXT_ROW kMemoryInterleaveRows[] = {
    {1, u"Other"},
    {2, u"Unknown"},
    {3, u"One Way Interleave"},
    {4, u"Two Way Interleave"},
    {5, u"Four Way Interleave"},
    {6, u"Eight Way Interleave"},
    {7, u"Sixteen Way Interleave"},
};
// Bit positions for the supported speeds: 0x0C sets bits 2 and 3 and prints 70ns and 60ns.
constexpr SMBIOS_TEXT_ROW kMemorySpeedsRows[] = {
    {0, u"Other"}, {1, u"Unknown"}, {2, u"70ns"}, {3, u"60ns"}, {4, u"50ns"},
};
// Bit positions up to 10, so the value needs more than one byte. For example, 0x0500 sets bits 8
// and 10 and prints DIMM and SDRAM.
constexpr SMBIOS_TEXT_ROW kMemoryModuleTypesRows[] = {
    {0, u"Other"}, {1, u"Unknown"}, {2, u"Standard"}, {3, u"Fast Page Mode"}, {4, u"EDO"},    {5, u"Parity"},
    {6, u"ECC"},   {7, u"SIMM"},    {8, u"DIMM"},     {9, u"Burst EDO"},      {10, u"SDRAM"},
};
// Bit positions: 0x03 means that both 5V and 3.3V are listed. A zero value prints the
// no-information text.
constexpr SMBIOS_TEXT_ROW kMemoryModuleVoltagesRows[] = {
    {0, u"5V"},
    {1, u"3.3V"},
    {2, u"2.9V"},
};
// Three independent status bits that may be set together. A zero byte has no name here and is
// printed as no information, not as a message of its own.
constexpr SMBIOS_TEXT_ROW kMemoryModuleErrorsRows[] = {
    {0, u"Uncorrectable errors received"},
    {1, u"Correctable errors received"},
    {2, u"Error Status obtained from event log"},
};
// The specification keeps the enabled flag in bit 7 of the onboard device type byte, and these
// keys describe the seven bits below it. A byte of 0x85 must be reduced to 0x05 before it can
// match Ethernet.
constexpr SMBIOS_TEXT_ROW kOnboardDeviceTypesRows[] = {
    {1, u"Other"},      {2, u"Unknown"}, {3, u"Video"},           {4, u"SCSI Controller"}, {5, u"Ethernet"},
    {6, u"Token Ring"}, {7, u"Sound"},   {8, u"PATA Controller"}, {9, u"SATA Controller"}, {10, u"SAS Controller"},
};
// Value codes from 1 to 14; code 3 states that there is no error, so finding a row does not by
// itself mean a fault was recorded.
constexpr SMBIOS_TEXT_ROW kMemoryErrorTypesRows[] = {
    {1, u"Other"},
    {2, u"Unknown"},
    {3, u"OK"},
    {4, u"Bad read"},
    {5, u"Parity error"},
    {6, u"Single-bit error"},
    {7, u"Double-bit error"},
    {8, u"Multi-bit error"},
    {9, u"Nibble error"},
    {10, u"Checksum error"},
    {11, u"CRC error"},
    {12, u"Corrected single-bit error"},
    {13, u"Corrected error"},
    {14, u"Uncorrectable error"},
};
// Value codes from 1 to 4, giving the level to which an error could be narrowed down.
constexpr SMBIOS_TEXT_ROW kMemoryErrorGranularitiesRows[] = {
    {1, u"Other"},
    {2, u"Unknown"},
    {3, u"Device level"},
    {4, u"Memory partition level"},
};
constexpr SMBIOS_TEXT_ROW kMemoryErrorOperationsRows[] = {
    {1, u"Other"}, {2, u"Unknown"}, {3, u"Read"}, {4, u"Write"}, {5, u"Partial Write"},
};
// What kind of device it is; how it is attached has its own code and table further down.
constexpr SMBIOS_TEXT_ROW kPointingDeviceTypesRows[] = {
    {1, u"Other"},       {2, u"Unknown"},     {3, u"Mouse"},     {4, u"Track Ball"},
    {5, u"Track Point"}, {6, u"Glide Point"}, {7, u"Touch Pad"},
};
// One chemistry code per battery, from 1 to 8; 0 has no row.
constexpr SMBIOS_TEXT_ROW kBatteryChemistriesRows[] = {
    {1, u"Other"},
    {2, u"Unknown"},
    {3, u"Lead Acid"},
    {4, u"Nickel Cadmium"},
    {5, u"Nickel metal hydride"},
    {6, u"Lithium-ion"},
    {7, u"Zinc air"},
    {8, u"Lithium Polymer"},
};
// In the specification the status sits in the top three bits of a byte shared with the probe's
// location, so it must be shifted down before the lookup. A byte of 0x67 splits into status 3, OK,
// and location 7, Motherboard.
constexpr SMBIOS_TEXT_ROW kProbeStatesRows[] = {
    {1, u"Other"}, {2, u"Unknown"}, {3, u"OK"}, {4, u"Non-critical"}, {5, u"Critical"}, {6, u"Non-recoverable"},
};
// Belongs to the low five bits of that shared byte. With the status still in place, 0x67 would
// match no row here.
constexpr SMBIOS_TEXT_ROW kVoltageProbeLocationsRows[] = {
    {1, u"Other"},       {2, u"Unknown"},        {3, u"Processor"},
    {4, u"Disk"},        {5, u"Peripheral Bay"}, {6, u"System Management Module"},
    {7, u"Motherboard"}, {8, u"Memory Module"},  {9, u"Processor Module"},
    {10, u"Power Unit"}, {11, u"Add-in Card"},
};
// The same codes and texts as for voltage probes, in rows of their own, so a change to one state
// table does not reach the others.
constexpr SMBIOS_TEXT_ROW kTemperatureProbeStatesRows[] = {
    {1, u"Other"}, {2, u"Unknown"}, {3, u"OK"}, {4, u"Non-critical"}, {5, u"Critical"}, {6, u"Non-recoverable"},
};
constexpr SMBIOS_TEXT_ROW kCurrentProbeStatesRows[] = {
    {1, u"Other"}, {2, u"Unknown"}, {3, u"OK"}, {4, u"Non-critical"}, {5, u"Critical"}, {6, u"Non-recoverable"},
};
// Location codes for current probes. They currently equal those for voltage probes, so a new code
// common to both must be entered twice.
constexpr SMBIOS_TEXT_ROW kCurrentProbeLocationsRows[] = {
    {1, u"Other"},       {2, u"Unknown"},        {3, u"Processor"},
    {4, u"Disk"},        {5, u"Peripheral Bay"}, {6, u"System Management Module"},
    {7, u"Motherboard"}, {8, u"Memory Module"},  {9, u"Processor Module"},
    {10, u"Power Unit"}, {11, u"Add-in Card"},
};
// The cooling status shares a byte with the device type in the specification, split as for the
// probes: 0x63 is status 3, OK, and type 3, Fan.
constexpr SMBIOS_TEXT_ROW kCoolingDeviceStatesRows[] = {
    {1, u"Other"}, {2, u"Unknown"}, {3, u"OK"}, {4, u"Non-critical"}, {5, u"Critical"}, {6, u"Non-recoverable"},
};
constexpr SMBIOS_TEXT_ROW kCoolingDeviceTypesRows[] = {
    {1, u"Other"},
    {2, u"Unknown"},
    {3, u"Fan"},
    {4, u"Centrifugal Blower"},
    {5, u"Chip Fan"},
    {6, u"Cabinet Fan"},
    {7, u"Power Supply Fan"},
    {8, u"Heat Pipe"},
    {9, u"Integrated Refrigeration"},
    {10, u"Active Cooling"},
    {11, u"Passive Cooling"},
};
constexpr SMBIOS_TEXT_ROW kManagementDeviceTypesRows[] = {
    {1, u"Other"},
    {2, u"Unknown"},
    {3, u"National Semiconductor LM75"},
    {4, u"National Semiconductor LM78"},
    {5, u"National Semiconductor LM79"},
    {6, u"National Semiconductor LM80"},
    {7, u"National Semiconductor LM81"},
    {8, u"Analog Devices ADM9240"},
    {9, u"Dallas Semiconductor DS1780"},
    {10, u"Maxim 1617"},
    {11, u"Genesys GL518SM"},
    {12, u"Winbond W83781D"},
    {13, u"Holtek HT82H791"},
};
// Says how the device's address is to be read. It is a code of its own and does not contain the
// address.
constexpr SMBIOS_TEXT_ROW kManagementAddressTypesRows[] = {
    {1, u"Other"}, {2, u"Unknown"}, {3, u"I/O Port"}, {4, u"Memory"}, {5, u"SM Bus"},
};
constexpr SMBIOS_TEXT_ROW kMemoryChannelTypesRows[] = {
    {1, u"Other"},
    {2, u"Unknown"},
    {3, u"RamBus"},
    {4, u"SyncLink"},
};
// Zero has a row here and means Unknown. These are value codes even though they start at 0, so the
// first key alone does not show whether a table holds values or bit numbers.
constexpr SMBIOS_TEXT_ROW kBmcInterfaceTypesRows[] = {
    {0, u"Unknown"},
    {1, u"KCS: Keyboard Controller Style"},
    {2, u"SMIC: Server Management Interface Chip"},
    {3, u"BT: Block Transfer"},
    {4, u"SSIF: SMBus System Interface"},
};
// Codes jump from 0x08 to 0xA0, and the bytes between are undefined. USB is 0xA2, in the upper
// block.
constexpr SMBIOS_TEXT_ROW kPointingDeviceInterfacesRows[] = {
    {0x01, u"Other"},
    {0x02, u"Unknown"},
    {0x03, u"Serial"},
    {0x04, u"PS/2"},
    {0x05, u"Infrared"},
    {0x06, u"HP-HIL"},
    {0x07, u"Bus mouse"},
    {0x08, u"ADB (Apple Desktop Bus)"},
    {0xA0, u"Bus mouse DB-9"},
    {0xA1, u"Bus mouse micro-DIN"},
    {0xA2, u"USB"},
};
// The first key is a range that accepts 0x00 to 0x3F. The other two are single values, so 0x41 and
// 0xF1 are both undefined.
constexpr SMBIOS_TEXT_ROW kHostInterfaceTypesRows[] = {
    {0x3F00, u"Reserved"},
    {0x40, u"Network Host Interface"},
    {0xF0, u"OEM defined"},
};
// Zero is the valid code None, and Other sits at 0xFF instead of 1. For 0xFF the lookup returns
// the same number as for a failed search, so the text in the buffer is what tells them apart.
constexpr SMBIOS_TEXT_ROW kPortConnectorRows[] = {
    {0x00, u"None"},
    {0x01, u"Centronics"},
    {0x02, u"Mini Centronics"},
    {0x03, u"Proprietary"},
    {0x04, u"DB-25 pin male"},
    {0x05, u"DB-25 pin female"},
    {0x06, u"DB-15 pin male"},
    {0x07, u"DB-15 pin female"},
    {0x08, u"DB-9 pin male"},
    {0x09, u"DB-9 pin female"},
    {0x0A, u"RJ-11"},
    {0x0B, u"RJ-45"},
    {0x0C, u"50 Pin MiniSCSI"},
    {0x0D, u"Mini-DIN"},
    {0x0E, u"Micro-DIN"},
    {0x0F, u"PS/2"},
    {0x10, u"Infrared"},
    {0x11, u"HP-HIL"},
    {0x12, u"Access Bus (USB)"},
    {0x13, u"SSA SCSI"},
    {0x14, u"Circular DIN-8 male"},
    {0x15, u"Circular DIN-8 female"},
    {0x16, u"On Board IDE"},
    {0x17, u"On Board Floppy"},
    {0x18, u"9 Pin Dual Inline (pin 10 cut)"},
    {0x19, u"25 Pin Dual Inline (pin 26 cut)"},
    {0x1A, u"50 Pin Dual Inline"},
    {0x1B, u"68 Pin Dual Inline"},
    {0x1C, u"On Board Sound Input from CD-ROM"},
    {0x1D, u"Mini-Centronics Type-14"},
    {0x1E, u"Mini-Centronics Type-26"},
    {0x1F, u"Mini-jack (headphones)"},
    {0x20, u"BNC"},
    {0x21, u"1394"},
    {0x22, u"SAS/SATA Plug Receptacle"},
    {0xA0, u"PC-98"},
    {0xA1, u"PC-98Hireso"},
    {0xA2, u"PC-H98"},
    {0xA3, u"PC-98Note"},
    {0xA4, u"PC-98Full"},
    {0xFF, u"Other"},
};
// Uses the same scheme as the connector codes, with None at 0 and Other at 0xFF, but the numbers
// mean different things: 0x10 is USB here and Infrared there.
constexpr SMBIOS_TEXT_ROW kPortTypeRows[] = {
    {0x00, u"None"},
    {0x01, u"Parallel Port XT/AT Compatible"},
    {0x02, u"Parallel Port PS/2"},
    {0x03, u"Parallel Port ECP"},
    {0x04, u"Parallel Port EPP"},
    {0x05, u"Parallel Port ECP/EPP"},
    {0x06, u"Serial Port XT/AT Compatible"},
    {0x07, u"Serial Port 16450 Compatible"},
    {0x08, u"Serial Port 16550 Compatible"},
    {0x09, u"Serial Port 16550A Compatible"},
    {0x0A, u"SCSI Port"},
    {0x0B, u"MIDI Port"},
    {0x0C, u"Joy Stick Port"},
    {0x0D, u"Keyboard Port"},
    {0x0E, u"Mouse Port"},
    {0x0F, u"SSA SCSI"},
    {0x10, u"USB"},
    {0x11, u"FireWire (IEEE P1394)"},
    {0x12, u"PCMCIA Type I"},
    {0x13, u"PCMCIA Type II"},
    {0x14, u"PCMCIA Type III"},
    {0x15, u"Cardbus"},
    {0x16, u"Access Bus Port"},
    {0x17, u"SCSI II"},
    {0x18, u"SCSI Wide"},
    {0x19, u"PC-98"},
    {0x1A, u"PC-98-Hireso"},
    {0x1B, u"PC-H98"},
    {0x1C, u"Video Port"},
    {0x1D, u"Audio Port"},
    {0x1E, u"Modem Port"},
    {0x1F, u"Network Port"},
    {0x20, u"SATA"},
    {0x21, u"SAS"},
    {0xA0, u"8251 Compatible"},
    {0xA1, u"8251 FIFO Compatible"},
    {0xFF, u"Other"},
};
}  // namespace

constinit const SMBIOS_TEXT_TABLE kMemoryErrorDetecting =
    Table(u"Memory Controller Error DetectMethod:", kMemoryErrorDetectingRows);
// The title ends with a line break, so the capabilities appear on the line below it. With Option 0
// this title still finishes its line, unlike titles that stop at a colon.
constinit const SMBIOS_TEXT_TABLE kMemoryErrorCorrecting =
    Table(u"Memory Controller Error Correct Capability:\r\n", kMemoryErrorCorrectingRows);
constinit const SMBIOS_TEXT_TABLE kMemoryInterleave =
    Table(u"Memory Controller Interleave Support:", kMemoryInterleaveRows);
constinit const SMBIOS_TEXT_TABLE kMemorySpeeds = Table(u"Memory Controller Memory Speed:", kMemorySpeedsRows);
constinit const SMBIOS_TEXT_TABLE kMemoryModuleTypes = Table(u"Memory Module Memory Type: ", kMemoryModuleTypesRows);
// Here too the line break is part of the title, and the voltages start on a new line.
constinit const SMBIOS_TEXT_TABLE kMemoryModuleVoltages =
    Table(u"The required voltages for each memory module sockets:\r\n", kMemoryModuleVoltagesRows);
constinit const SMBIOS_TEXT_TABLE kMemoryModuleErrors = Table(u"Memory Module Error Status: ", kMemoryModuleErrorsRows);
constinit const SMBIOS_TEXT_TABLE kOnboardDeviceTypes = Table(u"Onboard Device Type: ", kOnboardDeviceTypesRows);
constinit const SMBIOS_TEXT_TABLE kMemoryErrorTypes =
    Table(u"32-bit Memory Error Information - Type: ", kMemoryErrorTypesRows);
constinit const SMBIOS_TEXT_TABLE kMemoryErrorGranularities =
    Table(u"Memory Error - Error granularity: ", kMemoryErrorGranularitiesRows);
constinit const SMBIOS_TEXT_TABLE kMemoryErrorOperations =
    Table(u"Memory Error - Error Operation: ", kMemoryErrorOperationsRows);
constinit const SMBIOS_TEXT_TABLE kPointingDeviceTypes = Table(u"Pointing Device - Type: ", kPointingDeviceTypesRows);
constinit const SMBIOS_TEXT_TABLE kBatteryChemistries =
    Table(u"Portable Battery - Device Chemistry:", kBatteryChemistriesRows);
// The title is specific to voltage probes despite the general name of the table. Temperature and
// current probes have their own descriptors so that the right heading is printed.
constinit const SMBIOS_TEXT_TABLE kProbeStates = Table(u"Voltage Probe - Status:", kProbeStatesRows);
constinit const SMBIOS_TEXT_TABLE kVoltageProbeLocations =
    Table(u"Voltage Probe - Location:", kVoltageProbeLocationsRows);
constinit const SMBIOS_TEXT_TABLE kTemperatureProbeStates =
    Table(u"Temperature Probe - Status:", kTemperatureProbeStatesRows);
constinit const SMBIOS_TEXT_TABLE kCurrentProbeStates =
    Table(u"Electrical Current Probe - Status:", kCurrentProbeStatesRows);
constinit const SMBIOS_TEXT_TABLE kCurrentProbeLocations =
    Table(u"Electrical Current Probe - Location:", kCurrentProbeLocationsRows);
constinit const SMBIOS_TEXT_TABLE kCoolingDeviceStates = Table(u"Cooling Device - Status: ", kCoolingDeviceStatesRows);
constinit const SMBIOS_TEXT_TABLE kCoolingDeviceTypes = Table(u"Cooling Device - Type: ", kCoolingDeviceTypesRows);
constinit const SMBIOS_TEXT_TABLE kManagementDeviceTypes =
    Table(u"Management Device Type:", kManagementDeviceTypesRows);
constinit const SMBIOS_TEXT_TABLE kManagementAddressTypes =
    Table(u"Management Device - Address Type:", kManagementAddressTypesRows);
constinit const SMBIOS_TEXT_TABLE kMemoryChannelTypes = Table(u"Memory Channel Type:", kMemoryChannelTypesRows);
constinit const SMBIOS_TEXT_TABLE kBmcInterfaceTypes = Table(u"BMC Interface Type:", kBmcInterfaceTypesRows);
constinit const SMBIOS_TEXT_TABLE kPointingDeviceInterfaces =
    Table(u"Pointing Device - Interface:", kPointingDeviceInterfacesRows);
// A port has an internal and an external connector in the specification, and both use these codes.
// The title does not say which of the two is shown.
constinit const SMBIOS_TEXT_TABLE kPortConnectorTypes = Table(u"Port Connector Type: ", kPortConnectorRows);
constinit const SMBIOS_TEXT_TABLE kPortTypes = Table(u"Port Type: ", kPortTypeRows);
constinit const SMBIOS_TEXT_TABLE kHostInterfaceTypes = Table(u"MC Host Interface Type:", kHostInterfaceTypesRows);

// Searches the rows in order and writes the first matching text plus a newline to Buffer, or a
// fixed fallback if none matches. Buffer must hold kTextBuffer characters and is filled in both
// cases, also when RowCount is 0. The result is Value on a match and 0xFF otherwise. Because 0xFF
// is itself a valid code in a few tables, the return value alone does not prove a failed lookup
// there.
UINT8 SmbiosLookupText(IN CONST SMBIOS_TEXT_ROW *Rows, IN UINTN RowCount, IN UINT8 Value, OUT CHAR16 *Buffer) {
  for (UINTN Index = 0; Index < RowCount; ++Index) {
    // The first match ends the search, so a row for a single value has to come before a range that
    // includes it.
    if (Matches(Rows[Index].Key, Value)) {
      // The limit of 64 leaves one place for the newline and one for the terminator in the
      // 66-character buffer. A longer text is cut rather than refused: a 69-character slot type
      // keeps its first 64 characters.
      StrnCopyS(Buffer, kTextBuffer, Rows[Index].Text, kTextBuffer - 2);
      StrAppendS(Buffer, kTextBuffer, u"\n");
      // Hands back the value searched for, not the row's key. For 0x90 in the event log types the
      // result is 0x90, although the matching key is 0xFE80.
      return Value;
    }
  }
  // The fallback carries its own newline, so a caller can print the buffer the same way in both
  // cases.
  StrCopyS(Buffer, kTextBuffer, u"Undefined Value\n");
  return 0xFF;
}

// Prints the name of each set bit that has a row, separated by bars, and then any bits left over.
// Value is a local copy from which named bits are removed as they are printed, so what remains at
// the end is the unnamed part. For 0x09 with the second slot table, bit 0 is named and 0x8 is
// left. Names appear in row order.
VOID SmbiosPrintBits(IN CONST SMBIOS_TEXT_ROW *Rows, IN UINTN RowCount, IN UINT32 Value) {
  BOOLEAN Any = FALSE;
  for (UINTN Index = 0; Index < RowCount; ++Index) {
    // Shifting a 32-bit number by 32 or more is undefined in C++, so keys outside 0 to 31 get an
    // empty mask and are skipped. The unsigned 1u matters for key 31, where the result is
    // 0x80000000.
    const UINT32 Bit = Rows[Index].Key < 32 ? 1u << Rows[Index].Key : 0;
    if ((Value & Bit) != 0) {
      // The bar goes before each name except the first, so there is none at the end of the list.
      PrintToConOut(Any ? u" | %s" : u"%s", Rows[Index].Text);
      // Clearing the bit keeps it out of the reserved remainder, and a second row with the same
      // key would then not print it again.
      Value &= ~Bit;
      Any = TRUE;
    }
  }
  // This tests whether a name was printed, not whether Value was zero. An input with nothing but
  // unnamed bits prints this text and then the reserved bits too.
  if (!Any) {
    PrintToConOut(u"No Info");
  }
  // The line break comes first because the names, or the no-information text, have left the line
  // open. The number shown is the mask of leftover bits, not the original value.
  if (Value != 0) {
    PrintToConOut(u"\r\nIt also has reserved bits set 1 --- reserved bits: 0x%x", Value);
  }
  // Closes the line on each path, so the next output starts on a new one.
  PrintToConOut(u"\n");
}

// Shows a field whose byte is a single code. The title is printed first and Option then decides
// how much follows: 0 adds nothing, 1 and 2 add the raw number, and 3 or more adds the decoded
// text. For chassis type 0x03, Option 2 ends in 0x3 and Option 3 in Desktop.
VOID SmbiosDisplayText(IN CONST SMBIOS_TEXT_TABLE &Text, IN UINT8 Value, IN UINT8 Option) {
  // The title is passed as an argument to %s instead of as the format, so a percent sign in a
  // title would be printed as it stands.
  ShellPrintAt(-1, -1, u"%s", Text.Title);
  // Leaves right after the title, without adding a newline. A caller that uses Option 0 can
  // continue the line with its own text.
  if (Option == 0) {
    return;
  }
  if (Option <= 2) {
    // The cast gives the variable argument the 32-bit type that %x reads, whatever the width of
    // Value. No table is consulted, so undefined codes are shown as numbers too.
    PrintToConOut(u"0x%x\n", UINT32(Value));
    return;
  }
  // Uses the same constant that the lookup assumes as its limit; a smaller array here would be
  // overrun, because the lookup cannot see the size.
  CHAR16 Buffer[kTextBuffer];
  // The return value is ignored because Buffer holds printable text whether or not a row matched.
  SmbiosLookupText(Text.Rows, Text.Count, Value, Buffer);
  // No newline is added, since the lookup has already put one at the end of the text.
  PrintToConOut(u"%s", Buffer);
}

// The counterpart of SmbiosDisplayText for fields in which each bit has its own meaning. Option
// selects title, number or names by the same limits, but the value is 32 bits wide and the keys of
// the table are read as bit numbers.
VOID SmbiosDisplayBits(IN CONST SMBIOS_TEXT_TABLE &Text, IN UINT32 Value, IN UINT8 Option) {
  ShellPrintAt(-1, -1, u"%s", Text.Title);
  if (Option == 0) {
    return;
  }
  if (Option <= 2) {
    // The complete value is shown, with unnamed bits included and not listed separately as they
    // are in the decoded form.
    PrintToConOut(u"0x%x\n", Value);
    return;
  }
  // SmbiosPrintBits writes straight to the console and ends the line itself, so no buffer is
  // needed and the length of the row texts is not limited here.
  SmbiosPrintBits(Text.Rows, Text.Count, Value);
}

// Finds a family by exact number in a linear search, so 0xC6 gives the Core i7 text. The result
// points to a constant string that stays valid for the whole run and must not be changed or freed.
CONST CHAR16 *SmbiosProcessorFamily(IN UINT16 Family) {
  for (const FAMILY_NAME &Entry : kFamilies) {
    if (Entry.Family == Family) {
      return Entry.Name;
    }
  }
  // An unlisted number, such as 0, still yields a printable string with the same line ending as
  // the table entries. The caller therefore needs no null check, but gets no separate sign that
  // the lookup failed.
  return u"Undefined processor family and type\r\n";
}
