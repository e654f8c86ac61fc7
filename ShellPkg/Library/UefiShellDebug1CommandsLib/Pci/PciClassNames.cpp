// The class name tables: base classes, their sub-classes and their programming interfaces.
#include "PciClassNames.h"

#include <Library/BaseLib.h>

namespace {
// Every sub-class without its own interface names has this one row.
constexpr PCI_CLASS_NAME_ENTRY kNoInterfaceNames[] = {{0x00, u"", nullptr}, {0x00, nullptr, nullptr}};
// The first row and the end row both have code 0x00; only the null name marks the end. Class code
// 0x000100 reads as "Pre 2.0 device", "VGA-compatible devices" and an empty interface name.
constexpr PCI_CLASS_NAME_ENTRY kSubClasses00[] = {
    {0x00, u"All devices other than VGA", kNoInterfaceNames},
    {0x01, u"VGA-compatible devices", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// Interface rows have no lower table because the lookup stops at this level. Code 0x010012 gives
// "SCSI controller SOP using PQI", while 0x010010 has no row and its interface stays "UNDEFINED".
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0100[] = {
    {0x00, u"SCSI controller", nullptr},
    {0x11, u"SCSI storage device SOP using PQI", nullptr},
    {0x12, u"SCSI controller SOP using PQI", nullptr},
    {0x13, u"SCSI storage device and controller SOP using PQI", nullptr},
    {0x21, u"SCSI storage device SOP using NVMe", nullptr},
    {0x00, nullptr, nullptr},
};
// The interface byte is a set of flags, but each combination has a row of its own because Find
// compares whole bytes. Rows 0x80-0x8F repeat 0x00-0x0F with "Master" in front: 0x01018A gives
// "Master, PI-primary, PI-secondary". A byte from 0x10 to 0x7F matches nothing.
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0101[] = {
    {0x00, u"", nullptr},
    {0x01, u"OM-primary", nullptr},
    {0x02, u"PI-primary", nullptr},
    {0x03, u"OM/PI-primary", nullptr},
    {0x04, u"OM-secondary", nullptr},
    {0x05, u"OM-primary, OM-secondary", nullptr},
    {0x06, u"PI-primary, OM-secondary", nullptr},
    {0x07, u"OM/PI-primary, OM-secondary", nullptr},
    {0x08, u"OM-secondary", nullptr},
    {0x09, u"OM-primary, PI-secondary", nullptr},
    {0x0A, u"PI-primary, PI-secondary", nullptr},
    {0x0B, u"OM/PI-primary, PI-secondary", nullptr},
    {0x0C, u"OM-secondary", nullptr},
    {0x0D, u"OM-primary, OM/PI-secondary", nullptr},
    {0x0E, u"PI-primary, OM/PI-secondary", nullptr},
    {0x0F, u"OM/PI-primary, OM/PI-secondary", nullptr},
    {0x80, u"Master", nullptr},
    {0x81, u"Master, OM-primary", nullptr},
    {0x82, u"Master, PI-primary", nullptr},
    {0x83, u"Master, OM/PI-primary", nullptr},
    {0x84, u"Master, OM-secondary", nullptr},
    {0x85, u"Master, OM-primary, OM-secondary", nullptr},
    {0x86, u"Master, PI-primary, OM-secondary", nullptr},
    {0x87, u"Master, OM/PI-primary, OM-secondary", nullptr},
    {0x88, u"Master, OM-secondary", nullptr},
    {0x89, u"Master, OM-primary, PI-secondary", nullptr},
    {0x8A, u"Master, PI-primary, PI-secondary", nullptr},
    {0x8B, u"Master, OM/PI-primary, PI-secondary", nullptr},
    {0x8C, u"Master, OM-secondary", nullptr},
    {0x8D, u"Master, OM-primary, OM/PI-secondary", nullptr},
    {0x8E, u"Master, PI-primary, OM/PI-secondary", nullptr},
    {0x8F, u"Master, OM/PI-primary, OM/PI-secondary", nullptr},
    {0x00, nullptr, nullptr},
};
// There is no row for 0x00, so 0x010500 names the controller but leaves its interface "UNDEFINED";
// 0x010520 gives "Single stepping".
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0105[] = {
    {0x20, u"Single stepping", nullptr},
    {0x30, u"Continuous operation", nullptr},
    {0x00, nullptr, nullptr},
};
// An empty name is a match and replaces "UNDEFINED": 0x010600 gives an empty interface name,
// 0x010601 gives "AHCI" and 0x010603 stays "UNDEFINED".
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0106[] = {
    {0x00, u"", nullptr},
    {0x01, u"AHCI", nullptr},
    {0x02, u"Serial Storage Bus", nullptr},
    {0x00, nullptr, nullptr},
};
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0107[] = {
    {0x00, u"", nullptr},
    {0x01, u"Obsolete", nullptr},
    {0x00, nullptr, nullptr},
};
// Code 0x010802 passes through three tables: 0x01 in kBaseClasses, 0x08 in kSubClasses01 and 0x02
// here, which gives "NVM Express".
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0108[] = {
    {0x00, u"", nullptr},
    {0x01, u"NVMHCI", nullptr},
    {0x02, u"NVM Express", nullptr},
    {0x00, nullptr, nullptr},
};
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0109[] = {
    {0x00, u"", nullptr},
    {0x01, u"UFSHCI", nullptr},
    {0x00, nullptr, nullptr},
};
// The digits in an interface table's name are the base class and sub-class that lead to it, so row
// 0x06 points to kInterfaces0106. The 0x80 row is matched like any other and is no default:
// sub-class 0x0A gives "UNDEFINED", not "Other mass storage controller".
constexpr PCI_CLASS_NAME_ENTRY kSubClasses01[] = {
    {0x00, u"SCSI", kInterfaces0100},
    {0x01, u"IDE controller", kInterfaces0101},
    {0x02, u"Floppy disk controller", kNoInterfaceNames},
    {0x03, u"IPI controller", kNoInterfaceNames},
    {0x04, u"RAID controller", kNoInterfaceNames},
    {0x05, u"ATA controller with ADMA interface", kInterfaces0105},
    {0x06, u"Serial ATA controller", kInterfaces0106},
    {0x07, u"Serial Attached SCSI (SAS) controller ", kInterfaces0107},
    {0x08, u"Non-volatile memory subsystem", kInterfaces0108},
    {0x09, u"Universal Flash Storage (UFS) controller ", kInterfaces0109},
    {0x80, u"Other mass storage controller", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// With no interface names at this level, 0x020000 gives "Ethernet controller" and an empty
// interface, and 0x020001 gives the same sub-class with "UNDEFINED".
constexpr PCI_CLASS_NAME_ENTRY kSubClasses02[] = {
    {0x00, u"Ethernet controller", kNoInterfaceNames},
    {0x01, u"Token ring controller", kNoInterfaceNames},
    {0x02, u"FDDI controller", kNoInterfaceNames},
    {0x03, u"ATM controller", kNoInterfaceNames},
    {0x04, u"ISDN controller", kNoInterfaceNames},
    {0x05, u"WorldFip controller", kNoInterfaceNames},
    {0x06, u"PICMG 2.14 Multi Computing", kNoInterfaceNames},
    {0x07, u"InfiniBand controller", kNoInterfaceNames},
    {0x80, u"Other network controller", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// Interface 0x00 has a text of its own here, so 0x030000 gives "VGA compatible" where many other
// tables give an empty name.
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0300[] = {
    {0x00, u"VGA compatible", nullptr},
    {0x01, u"8514 compatible", nullptr},
    {0x00, nullptr, nullptr},
};
constexpr PCI_CLASS_NAME_ENTRY kSubClasses03[] = {
    {0x00, u"VGA/8514 controller", kInterfaces0300},
    {0x01, u"XGA controller", kNoInterfaceNames},
    {0x02, u"3D controller", kNoInterfaceNames},
    {0x80, u"Other display controller", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// A nonzero interface is not named for these devices: 0x040380 gives "Mixed mode device" and
// "UNDEFINED".
constexpr PCI_CLASS_NAME_ENTRY kSubClasses04[] = {
    {0x00, u"Video device", kNoInterfaceNames},
    {0x01, u"Audio device", kNoInterfaceNames},
    {0x02, u"Computer Telephony device", kNoInterfaceNames},
    {0x03, u"Mixed mode device", kNoInterfaceNames},
    {0x80, u"Other multimedia device", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
constexpr PCI_CLASS_NAME_ENTRY kSubClasses05[] = {
    {0x00, u"RAM memory controller", kNoInterfaceNames},
    {0x01, u"Flash memory controller", kNoInterfaceNames},
    {0x80, u"Other memory controller", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// Code 0x060400 leaves the interface name empty, and 0x060401 adds "Subtractive decode" to the
// same "PCI/PCI bridge".
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0604[] = {
    {0x00, u"", nullptr},
    {0x01, u"Subtractive decode", nullptr},
    {0x00, nullptr, nullptr},
};
// Only the two listed values match; 0x060900 keeps "UNDEFINED" as its interface.
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0609[] = {
    {0x40, u"Primary PCI bus side facing the system host processor", nullptr},
    {0x80, u"Secondary PCI bus side facing the system host processor", nullptr},
    {0x00, nullptr, nullptr},
};
constexpr PCI_CLASS_NAME_ENTRY kInterfaces060B[] = {
    {0x00, u"Custom", nullptr},
    {0x01, u"ASI-SIG Defined Portal", nullptr},
    {0x00, nullptr, nullptr},
};
// Rows 0x04, 0x09 and 0x0B lead to interface tables of their own. The others share
// kNoInterfaceNames, so 0x060100 gives "PCI/ISA bridge" with an empty interface.
constexpr PCI_CLASS_NAME_ENTRY kSubClasses06[] = {
    {0x00, u"Host/PCI bridge", kNoInterfaceNames},
    {0x01, u"PCI/ISA bridge", kNoInterfaceNames},
    {0x02, u"PCI/EISA bridge", kNoInterfaceNames},
    {0x03, u"PCI/Micro Channel bridge", kNoInterfaceNames},
    {0x04, u"PCI/PCI bridge", kInterfaces0604},
    {0x05, u"PCI/PCMCIA bridge", kNoInterfaceNames},
    {0x06, u"NuBus bridge", kNoInterfaceNames},
    {0x07, u"CardBus bridge", kNoInterfaceNames},
    {0x08, u"RACEway bridge", kNoInterfaceNames},
    {0x09, u"Semi-transparent PCI-to-PCI bridge", kInterfaces0609},
    {0x0A, u"InfiniBand-to-PCI host bridge", kNoInterfaceNames},
    {0x0B, u"Advanced Switching to PCI host bridge", kInterfaces060B},
    {0x80, u"Other bridge type", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// The rows stand two to a line, and the end row closes the last line. A new row must go before it,
// since nothing after the end row is reached.
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0700[] = {
    {0x00, u"Generic XT-compatible", nullptr}, {0x01, u"16450-compatible", nullptr},
    {0x02, u"16550-compatible", nullptr},      {0x03, u"16650-compatible", nullptr},
    {0x04, u"16750-compatible", nullptr},      {0x05, u"16850-compatible", nullptr},
    {0x06, u"16950-compatible", nullptr},      {0x00, nullptr, nullptr},
};
// Codes may have gaps, as from 0x03 to 0xFE, because the table is searched row by row and not
// indexed by code.
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0701[] = {
    {0x00, u"", nullptr},
    {0x01, u"Bi-directional", nullptr},
    {0x02, u"ECP 1.X-compliant", nullptr},
    {0x03, u"IEEE 1284", nullptr},
    {0xFE, u"IEEE 1284 target (not a controller)", nullptr},
    {0x00, nullptr, nullptr},
};
// Code 0x070302 gives "Modem" and "Hayes-compatible 16550".
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0703[] = {
    {0x00, u"Generic", nullptr},
    {0x01, u"Hayes-compatible 16450", nullptr},
    {0x02, u"Hayes-compatible 16550", nullptr},
    {0x03, u"Hayes-compatible 16650", nullptr},
    {0x04, u"Hayes-compatible 16750", nullptr},
    {0x00, nullptr, nullptr},
};
// The interface tables differ by row, so interface 0x01 means "16450-compatible" under sub-class
// 0x00 but "Bi-directional" under 0x01.
constexpr PCI_CLASS_NAME_ENTRY kSubClasses07[] = {
    {0x00, u"Serial controller", kInterfaces0700},
    {0x01, u"Parallel port", kInterfaces0701},
    {0x02, u"Multiport serial controller", kNoInterfaceNames},
    {0x03, u"Modem", kInterfaces0703},
    {0x04, u"GPIB (IEEE 488.1/2) controller", kNoInterfaceNames},
    {0x05, u"Smart Card", kNoInterfaceNames},
    {0x80, u"Other communication device", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// Code 0x080020 gives "PIC" and "IO(x) APIC interrupt controller"; a value between the listed
// ones, such as 0x11, is not rounded down to 0x10.
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0800[] = {
    {0x00, u"Generic 8259", nullptr},
    {0x01, u"ISA", nullptr},
    {0x02, u"EISA", nullptr},
    {0x10, u"IO APIC", nullptr},
    {0x20, u"IO(x) APIC interrupt controller", nullptr},
    {0x00, nullptr, nullptr},
};
// The ISA and EISA rows recur in the timer and RTC tables below, but the 0x00 text differs:
// 0x080100 gives "Generic 8237" and 0x080200 gives "Generic 8254".
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0801[] = {
    {0x00, u"Generic 8237", nullptr},
    {0x01, u"ISA", nullptr},
    {0x02, u"EISA", nullptr},
    {0x00, nullptr, nullptr},
};
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0802[] = {
    {0x00, u"Generic 8254", nullptr},
    {0x01, u"ISA", nullptr},
    {0x02, u"EISA", nullptr},
    {0x00, nullptr, nullptr},
};
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0803[] = {
    {0x00, u"Generic", nullptr},
    {0x01, u"ISA", nullptr},
    {0x02, u"EISA", nullptr},
    {0x00, nullptr, nullptr},
};
// Each row's third field decides how the lowest byte is read: 0x080302 ends in kInterfaces0803
// with "EISA", while 0x080502 ends in kNoInterfaceNames with "UNDEFINED".
constexpr PCI_CLASS_NAME_ENTRY kSubClasses08[] = {
    {0x00, u"PIC", kInterfaces0800},
    {0x01, u"DMA controller", kInterfaces0801},
    {0x02, u"System timer", kInterfaces0802},
    {0x03, u"RTC controller", kInterfaces0803},
    {0x04, u"Generic PCI Hot-Plug controller", kNoInterfaceNames},
    {0x05, u"SD Host controller", kNoInterfaceNames},
    {0x06, u"IOMMU", kNoInterfaceNames},
    {0x07, u"Root Complex Event Collector", kNoInterfaceNames},
    {0x80, u"Other system peripheral", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// The empty row for 0x10 makes that value a known one: 0x090410 gives an empty interface name, and
// 0x090411 gives "UNDEFINED".
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0904[] = {
    {0x00, u"Generic", nullptr},
    {0x10, u"", nullptr},
    {0x00, nullptr, nullptr},
};
constexpr PCI_CLASS_NAME_ENTRY kSubClasses09[] = {
    {0x00, u"Keyboard controller", kNoInterfaceNames},
    {0x01, u"Digitizer (pen)", kNoInterfaceNames},
    {0x02, u"Mouse controller", kNoInterfaceNames},
    {0x03, u"Scanner controller", kNoInterfaceNames},
    {0x04, u"Gameport controller", kInterfaces0904},
    {0x80, u"Other input controller", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// Only the exact codes 0x00 and 0x80 are named, so 0x0A0100 gives "Docking Stations" with both
// lower names "UNDEFINED".
constexpr PCI_CLASS_NAME_ENTRY kSubClasses0A[] = {
    {0x00, u"Generic docking station", kNoInterfaceNames},
    {0x80, u"Other type of docking station", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// The codes are sparse: 0x0B0200 gives "Pentium", and 0x0B0300 has no row and leaves the sub-class
// "UNDEFINED".
constexpr PCI_CLASS_NAME_ENTRY kSubClasses0B[] = {
    {0x00, u"386", kNoInterfaceNames},
    {0x01, u"486", kNoInterfaceNames},
    {0x02, u"Pentium", kNoInterfaceNames},
    {0x10, u"Alpha", kNoInterfaceNames},
    {0x20, u"PowerPC", kNoInterfaceNames},
    {0x30, u"MIPS", kNoInterfaceNames},
    {0x40, u"Co-processor", kNoInterfaceNames},
    {0x80, u"Other processor", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0C00[] = {
    {0x00, u"", nullptr},
    {0x10, u"Using 1394 OpenHCI spec", nullptr},
    {0x00, nullptr, nullptr},
};
// Code 0x0C0330 gives "USB" and "xHCI". The 0x80 row is an ordinary exact match, so an unlisted
// value such as 0x40 does not fall back to its text.
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0C03[] = {
    {0x00, u"UHCI", nullptr},
    {0x10, u"OHCI", nullptr},
    {0x20, u"EHCI", nullptr},
    {0x30, u"xHCI", nullptr},
    {0x80, u"No specific programming interface", nullptr},
    {0xFE, u"(Not Host Controller)", nullptr},
    {0x00, nullptr, nullptr},
};
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0C07[] = {
    {0x00, u"SMIC", nullptr},
    {0x01, u"Keyboard Controller Style", nullptr},
    {0x02, u"Block Transfer", nullptr},
    {0x00, nullptr, nullptr},
};
// Tables refer only to tables declared above them, so a new interface table has to come before the
// sub-class table that points to it.
constexpr PCI_CLASS_NAME_ENTRY kSubClasses0C[] = {
    {0x00, u"IEEE 1394", kInterfaces0C00},
    {0x01, u"ACCESS.bus", kNoInterfaceNames},
    {0x02, u"SSA", kNoInterfaceNames},
    {0x03, u"USB", kInterfaces0C03},
    {0x04, u"Fibre Channel", kNoInterfaceNames},
    {0x05, u"System Management Bus", kNoInterfaceNames},
    {0x06, u"InfiniBand", kNoInterfaceNames},
    {0x07, u"IPMI", kInterfaces0C07},
    {0x08, u"SERCOS Interface Standard (IEC 61491)", kNoInterfaceNames},
    {0x09, u"CANbus", kNoInterfaceNames},
    {0x80, u"Other bus type", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// The names for sub-class 0x01 are held here because its own row in kSubClasses0D has an empty
// text.
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0D01[] = {
    {0x00, u"Consumer IR controller", nullptr},
    {0x10, u"UWB Radio controller", nullptr},
    {0x00, nullptr, nullptr},
};
// Code 0x0D0110 gives an empty sub-class name and "UWB Radio controller" as the interface. An
// empty name does not stop the lookup; only a missing row does.
constexpr PCI_CLASS_NAME_ENTRY kSubClasses0D[] = {
    {0x00, u"iRDA compatible controller", kNoInterfaceNames},
    {0x01, u"", kInterfaces0D01},
    {0x10, u"RF controller", kNoInterfaceNames},
    {0x11, u"Bluetooth", kNoInterfaceNames},
    {0x12, u"Broadband", kNoInterfaceNames},
    {0x20, u"Ethernet (802.11a - 5 GHz)", kNoInterfaceNames},
    {0x21, u"Ethernet (802.11b - 2.4 GHz)", kNoInterfaceNames},
    {0x80, u"Other type of wireless controller", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// Both values are known, but only 0x00 has a text: 0x0E0001 gives "I2O Architecture" and an empty
// interface.
constexpr PCI_CLASS_NAME_ENTRY kInterfaces0E00[] = {
    {0x00, u"Message FIFO at offset 40h", nullptr},
    {0x01, u"", nullptr},
    {0x00, nullptr, nullptr},
};
constexpr PCI_CLASS_NAME_ENTRY kSubClasses0E[] = {
    {0x00, u"I2O Architecture", kInterfaces0E00},
    {0x00, nullptr, nullptr},
};
// There is no row for sub-class 0x00, so 0x0F0000 gives the base class name and leaves both lower
// names "UNDEFINED".
constexpr PCI_CLASS_NAME_ENTRY kSubClasses0F[] = {
    {0x01, u"TV", kNoInterfaceNames},
    {0x02, u"Audio", kNoInterfaceNames},
    {0x03, u"Voice", kNoInterfaceNames},
    {0x04, u"Data", kNoInterfaceNames},
    {0x80, u"Other satellite communication controller", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
constexpr PCI_CLASS_NAME_ENTRY kSubClasses10[] = {
    {0x00, u"Network & computing Encrypt/Decrypt", kNoInterfaceNames},
    {0x01, u"Entertainment Encrypt/Decrypt", kNoInterfaceNames},
    {0x80, u"Other Encrypt/Decrypt", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// Code 0x112000 gives "Management card" with an empty interface name.
constexpr PCI_CLASS_NAME_ENTRY kSubClasses11[] = {
    {0x00, u"DPIO modules", kNoInterfaceNames},
    {0x01, u"Performance Counters", kNoInterfaceNames},
    {0x10, u"Communications synchronization plus time and frequency test/measurement ", kNoInterfaceNames},
    {0x20, u"Management card", kNoInterfaceNames},
    {0x80, u"Other DAQ & SP controllers", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// A single sub-class is named, so any other value, as in 0x120100, leaves both lower names
// "UNDEFINED".
constexpr PCI_CLASS_NAME_ENTRY kSubClasses12[] = {
    {0x00, u"Processing Accelerator", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
constexpr PCI_CLASS_NAME_ENTRY kSubClasses13[] = {
    {0x00, u"Non-Essential Instrumentation Function", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// The empty row lets 0xFF0000 give the base class text with two empty names; 0xFF0100 gives that
// text with "UNDEFINED" twice.
constexpr PCI_CLASS_NAME_ENTRY kSubClassesFF[] = {
    {0x00, u"", kNoInterfaceNames},
    {0x00, nullptr, nullptr},
};
// The top of the tree, searched with bits 16-23 of the class code. Base classes 0x14-0xFE have no
// row, so a code such as 0x140000 leaves the three names "UNDEFINED". A new base class needs its
// sub-class table above and a row before the end row.
constexpr PCI_CLASS_NAME_ENTRY kBaseClasses[] = {
    {0x00, u"Pre 2.0 device", kSubClasses00},
    {0x01, u"Mass Storage Controller", kSubClasses01},
    {0x02, u"Network Controller", kSubClasses02},
    {0x03, u"Display Controller", kSubClasses03},
    {0x04, u"Multimedia Device", kSubClasses04},
    {0x05, u"Memory Controller", kSubClasses05},
    {0x06, u"Bridge Device", kSubClasses06},
    {0x07, u"Simple Communications Controllers", kSubClasses07},
    {0x08, u"Base System Peripherals", kSubClasses08},
    {0x09, u"Input Devices", kSubClasses09},
    {0x0A, u"Docking Stations", kSubClasses0A},
    {0x0B, u"Processors", kSubClasses0B},
    {0x0C, u"Serial Bus Controllers", kSubClasses0C},
    {0x0D, u"Wireless Controllers", kSubClasses0D},
    {0x0E, u"Intelligent IO Controllers", kSubClasses0E},
    {0x0F, u"Satellite Communications Controllers", kSubClasses0F},
    {0x10, u"Encryption/Decryption Controllers", kSubClasses10},
    {0x11, u"Data Acquisition & Signal Processing Controllers", kSubClasses11},
    {0x12, u"Processing Accelerators", kSubClasses12},
    {0x13, u"Non-Essential Instrumentation", kSubClasses13},
    {0xFF, u"Device does not fit in any defined classes", kSubClassesFF},
    {0x00, nullptr, nullptr},
};

// The row of Code in Table, compared before the end row only; NULL when none has it.
const PCI_CLASS_NAME_ENTRY *Find(const PCI_CLASS_NAME_ENTRY *Table, UINT8 Code) {
  // The name is tested before the code, so looking for 0x00 in a table without such a row returns
  // null and not the end row. A null table counts as an empty one.
  for (; Table != nullptr && Table->Name != nullptr; ++Table) {
    if (Table->Code == Code) {
      return Table;
    }
  }
  return nullptr;
}

}  // namespace

// Goes down one table per byte of ClassCode: base class in bits 16-23, sub-class in bits 8-15,
// interface in bits 0-7. The row found at one level supplies the table for the next. The names
// point to constant strings in the tables, so the caller must not change or free them.
VOID PciClassCodeNames(IN UINT32 ClassCode, OUT PCI_CLASS_NAMES *Names) {
  // Set first so that each early return leaves the levels not reached with a printable text and
  // not a null pointer.
  Names->BaseClass = Names->SubClass = Names->PIFClass = u"UNDEFINED";
  // The cast keeps only 8 bits, so anything in bits 24-31 of ClassCode is ignored.
  const PCI_CLASS_NAME_ENTRY *Base = Find(kBaseClasses, UINT8(ClassCode >> 16));
  if (Base == nullptr) {
    return;
  }
  Names->BaseClass = Base->Name;
  const PCI_CLASS_NAME_ENTRY *Sub = Find(Base->LowerLevel, UINT8(ClassCode >> 8));
  if (Sub == nullptr) {
    // The interface is not looked up without a sub-class, since the same interface byte has
    // different meanings under different sub-classes.
    return;
  }
  Names->SubClass = Sub->Name;
  // A missing interface row leaves the two names above it in place: 0x0C0340 gives "Serial Bus
  // Controllers", "USB" and "UNDEFINED".
  if (const PCI_CLASS_NAME_ENTRY *Interface = Find(Sub->LowerLevel, UINT8(ClassCode)); Interface != nullptr) {
    Names->PIFClass = Interface->Name;
  }
}
