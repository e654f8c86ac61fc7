// The interpretation of one structure: its type, length and handle, then its fields by the SMBIOS
// specification, gated by the entry point's version and read only inside the structure's formatted part.
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

#include "LibSmbiosView.h"
#include "SmbiosValueTables.h"

namespace {

// The kind selects the output form in PrintField. A new kind needs a case there, and a macro below
// if rows are to use it.
enum FIELD_KIND : UINT8 { FieldString, FieldDecimal, FieldHex, FieldHex64, FieldDump, FieldText, FieldBits };

// A field of a structure: its kind, name (or the table whose title names it), offset and width, and the
// version from which it exists (0.0: always).
struct SMBIOS_FIELD {
  FIELD_KIND Kind;
  // Null for FieldText and FieldBits rows, which are printed through Table instead.
  CONST CHAR16 *Name;
  // Counted from the structure's first byte, so the four header bytes are included and the first
  // field of a type is at 0x04.
  UINT8 Offset;
  // In bytes. Apart from dumps it has to be 1, 2, 4 or 8, because Value reads any other width as 8
  // bytes.
  UINT8 Width;
  // Compared with the version globals through VersionAtLeast; the plain macros leave 0.0 here,
  // which every version meets.
  UINT8 Major;
  UINT8 Minor;
  CONST SMBIOS_TEXT_TABLE *Table;
};

// The field holds a one-byte string number, not text; the string itself lies behind the formatted
// part.
#define S(Name, Offset) \
  { FieldString, Name, Offset, 1, 0, 0, nullptr }
// PrintField cuts the value to 32 bits for %d, so this form suits widths up to 4.
#define D(Name, Offset, Width) \
  { FieldDecimal, Name, Offset, Width, 0, 0, nullptr }
// Like D, limited to 32 bits when printed; an 8-byte value needs L, which prints with %lx.
#define H(Name, Offset, Width) \
  { FieldHex, Name, Offset, Width, 0, 0, nullptr }
#define L(Name, Offset) \
  { FieldHex64, Name, Offset, 8, 0, 0, nullptr }
// Width may be any byte count here, since the bytes are dumped from the structure and not read as
// one number.
#define X(Name, Offset, Width) \
  { FieldDump, Name, Offset, Width, 0, 0, nullptr }
// Takes the table's address, so the table must have static storage for the constexpr rows that use
// it.
#define T(Table, Offset) \
  { FieldText, nullptr, Offset, 1, 0, 0, &(Table) }
// Width is given because flag fields come as one byte or as a word, while T looks up a single
// byte.
#define B(Table, Offset, Width) \
  { FieldBits, nullptr, Offset, Width, 0, 0, &(Table) }
// Row is expanded before it is substituted, so S(...) has already become a braced list and
// SMBIOS_FIELD in front of it makes a temporary. The commas of that list do no harm, because From
// is a function and not a macro.
#define FROM(Major, Minor, Row) From(Major, Minor, SMBIOS_FIELD Row)

// Works on its own copy of the row and replaces the 0.0 set by the row's macro. Being constexpr,
// it lets the versioned rows stay in compile-time arrays.
constexpr SMBIOS_FIELD From(UINT8 Major, UINT8 Minor, SMBIOS_FIELD Field) {
  Field.Major = Major;
  Field.Minor = Minor;
  return Field;
}

// Borrows the structure's bytes and owns nothing. Length leaves out the strings behind the
// formatted part, so a check against it never takes string bytes for fields.
struct STRUCTURE_VIEW {
  CONST UINT8 *Bytes;
  UINT8 Length;  // of the formatted part
};

// The sum is made in UINTN, so large computed offsets do not wrap at 8 bits. A two-byte field at
// 0x18 needs a Length of at least 0x1A.
BOOLEAN Has(CONST STRUCTURE_VIEW &View, UINTN Offset, UINTN Width) {
  return Offset + Width <= View.Length;
}

// Does no bounds check of its own, so call Has first. The fields follow each other without
// padding, so the wider ones can start at odd offsets and go through the unaligned reads.
UINT64 Value(CONST STRUCTURE_VIEW &View, UINTN Offset, UINTN Width) {
  switch (Width) {
    case 1:
      return View.Bytes[Offset];
    case 2:
      return UnalignedRead16(View.Bytes + Offset);
    case 4:
      return UnalignedRead32(View.Bytes + Offset);
    default:
      return UnalignedRead64(View.Bytes + Offset);
  }
}

// The minor number counts only when the major numbers are equal, so 3.0 satisfies a field from
// 2.7. The globals start at 0.0, and until they are set all versioned fields stay hidden.
BOOLEAN VersionAtLeast(UINT8 Major, UINT8 Minor) {
  return mSmbiosVersionMajor > Major || (mSmbiosVersionMajor == Major && mSmbiosVersionMinor >= Minor);
}

VOID PrintString(CONST STRUCTURE_VIEW &View, CONST CHAR16 *Name, UINT8 StringNumber) {
  // A local copy, because SmbiosGetString takes the address of the pointer. StringNumber is a byte
  // and can never be the 0xFFFF that moves it.
  CONST UINT8 *Structure = View.Bytes;
  // The lookup works inside mSmbiosCurrentTable, so View must lie in that table; otherwise each
  // string prints as empty.
  CONST CHAR8 *Text = SmbiosGetString(&Structure, StringNumber);
  ShellPrintAt(-1, -1, u"%s", Name);
  ShellPrintAt(-1, -1, u": %a\n", Text != nullptr ? Text : "");
}

VOID PrintField(CONST STRUCTURE_VIEW &View, const SMBIOS_FIELD &Field, UINT8 Option) {
  // A field that is too new for the table or cut off by a short structure is left out silently,
  // and the following rows are still tried.
  if (!VersionAtLeast(Field.Major, Field.Minor) || !Has(View, Field.Offset, Field.Width)) {
    return;
  }
  // A dump passes width 1, because its real width, such as 6 or 16, would fall into the 8-byte
  // read, which can reach past a short field. Its value is not used.
  const UINT64 Raw = Value(View, Field.Offset, Field.Kind == FieldDump ? 1 : Field.Width);
  switch (Field.Kind) {
    case FieldString:
      PrintString(View, Field.Name, UINT8(Raw));
      return;
    case FieldDecimal:
      ShellPrintAt(-1, -1, u"%s: %d\n", Field.Name, UINT32(Raw));
      return;
    case FieldHex:
      ShellPrintAt(-1, -1, u"%s: 0x%x\n", Field.Name, UINT32(Raw));
      return;
    case FieldHex64:
      ShellPrintAt(-1, -1, u"%s: 0x%lx\n", Field.Name, Raw);
      return;
    case FieldDump:
      ShellPrintAt(-1, -1, u"Dump %s\r\nsize=%d:\r\n", Field.Name, UINT32(Field.Width));
      // Dumps straight from the structure; the check above already covered the full width.
      ShellPrintHexDump(0, 0, Field.Width, View.Bytes + Field.Offset);
      return;
    case FieldText:
      SmbiosDisplayText(*Field.Table, UINT8(Raw), Option);
      return;
    case FieldBits:
      SmbiosDisplayBits(*Field.Table, UINT32(Raw), Option);
      return;
  }
}

// N is deduced from the array, so a table can grow without a separate count. Rows print in array
// order, which is why fields that need their own code split a type's rows into several arrays.
template <UINTN N>
VOID PrintFields(CONST STRUCTURE_VIEW &View, const SMBIOS_FIELD (&Fields)[N], UINT8 Option) {
  for (const SMBIOS_FIELD &Field : Fields) {
    PrintField(View, Field, Option);
  }
}

// Type 0.
VOID ShowBios(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  // Only the fields before the size byte are in this table; the size and the characteristics need
  // arithmetic and follow by hand.
  constexpr SMBIOS_FIELD kFields[] = {S(u"Vendor", 0x04), S(u"BiosVersion", 0x05), H(u"BiosSegment", 0x06, 2),
                                      S(u"BiosReleaseDate", 0x08)};
  PrintFields(View, kFields, Option);
  if (Has(View, 0x09, 1)) {
    // The byte counts 64 KB units less one: 0x0F gives (15 + 1) * 64 = 1024 KB. It is widened
    // first so that 0xFF can become 256.
    ShellPrintAt(-1, -1, u"BiosSize:  %d KB\r\n", (UINT32(View.Bytes[0x09]) + 1) * 64);
  }
  if (Has(View, 0x0A, 8)) {
    // Indexed by bit number, so a text's position is its meaning and the two leading reserved
    // entries must stay.
    constexpr CONST CHAR16 *kCharacteristics[] = {
        u"Reserved bit\r\n",
        u"Reserved bit\r\n",
        u"Unknown bit\r\n",
        u"BIOS Characteristics Not Supported\r\n",
        u"ISA is supported\r\n",
        u"MCA is supported\r\n",
        u"EISA is supported\r\n",
        u"PCI is supported\r\n",
        u"PC Card (PCMCIA) is supported\r\n",
        u"Plug and Play is supported\r\n",
        u"APM is supported\r\n",
        u"BIOS is Upgradeable (Flash)\r\n",
        u"BIOS shadowing is allowed\r\n",
        u"VL-VESA is supported\r\n",
        u"ESCD support is available\r\n",
        u"Boot from CD is supported\r\n",
        u"Selectable Boot is supported\r\n",
        u"BIOS ROM is socketed\r\n",
        u"Boot From PC Card (PCMCIA) is supported\r\n",
        u"EDD specification is supported\r\n",
        u"Int 13h - Japanese Floppy for NEC 9800 1.2mb (3.5, 1k Bytes/Sector, 360 RPM) is supported\r\n",
        u"Int 13h - Japanese Floppy for Toshiba 1.2mb (3.5, 360 RPM) is supported\r\n",
        u"Int 13h - 5.25 / 360 KB Floppy Services are supported\r\n",
        u"Int 13h - 5.25 /1.2MB Floppy Services are supported\r\n",
        u"Int 13h - 3.5 / 720 KB Floppy Services are supported\r\n",
        u"Int 13h - 3.5 / 2.88 MB Floppy Services are supported\r\n",
        u"Int 5h, Print Screen Service is supported\r\n",
        u"Int 9h, 8042 Keyboard services are supported\r\n",
        u"Int 14h, Serial Services are supported\r\n",
        u"Int 17h, printer services are supported\r\n",
        u"Int 10h, CGA/Mono Video Services are supported\r\n",
        u"NEC PC-98\r\n"};
    const UINT64 Characteristics = Value(View, 0x0A, 8);
    ShellPrintAt(-1, -1, u"BIOS Characteristics: \r\n");
    // Stops at the table's 32 entries; the upper half of the 64-bit value is covered by the two
    // fixed lines below.
    for (UINTN Bit = 0; Bit < sizeof(kCharacteristics) / sizeof(kCharacteristics[0]); ++Bit) {
      if ((Characteristics >> Bit) & 1) {
        ShellPrintAt(-1, -1, kCharacteristics[Bit]);
      }
    }
    ShellPrintAt(-1, -1, u" Bits 32:47 are reserved for BIOS Vendor\r\n");
    ShellPrintAt(-1, -1, u" Bits 48:64 are reserved for System Vendor\r\n");
  }
  // The same test as Has for one byte at 0x12: a Length of 0x12 ends just before this byte.
  if (View.Length > 0x12) {
    constexpr CONST CHAR16 *kByte1[] = {u"ACPI supported\r\n",           u"USB Legacy is supported\r\n",
                                        u"AGP is supported\r\n",         u"I2O boot is supported\r\n",
                                        u"LS-120 boot is supported\r\n", u"ATAPI ZIP Drive boot is supported\r\n",
                                        u"1394 boot is supported\r\n",   u"Smart battery supported\r\n"};
    ShellPrintAt(-1, -1, u"BIOS Characteristics Extension Byte1:\r\n");
    for (UINTN Bit = 0; Bit < 8; ++Bit) {
      if ((View.Bytes[0x12] >> Bit) & 1) {
        ShellPrintAt(-1, -1, kByte1[Bit]);
      }
    }
  }
  if (View.Length > 0x13) {
    constexpr CONST CHAR16 *kByte2[] = {
        u"BIOS Boot Specification supported\r\n", u"Function key-initiated Network Service boot supported\r\n",
        u"Enable Targeted Content Distribution\r\n", u"UEFI Specification is supported\r\n",
        u"The SMBIOS table describes a virtual machine\r\n"};
    // The number of defined bits grew with the version, so an older table does not get names for
    // bits that were still reserved. Version 2.4 gives 3, and the closing line then reads bits
    // 3:7.
    const UINTN Known = VersionAtLeast(2, 7) ? 5 : VersionAtLeast(2, 4) ? 3 : 2;
    ShellPrintAt(-1, -1, u"BIOS Characteristics Extension Byte2:\r\n");
    for (UINTN Bit = 0; Bit < Known; ++Bit) {
      if ((View.Bytes[0x13] >> Bit) & 1) {
        ShellPrintAt(-1, -1, kByte2[Bit]);
      }
    }
    ShellPrintAt(-1, -1, u" Bits %d:7 are reserved for future assignment\r\n", UINT32(Known));
  }
  // Each release number has its own row, so a structure that ends after 0x15 still shows the two
  // BIOS numbers and drops the controller's.
  constexpr SMBIOS_FIELD kReleases[] = {FROM(2, 4, D(u"SystemBiosMajorRelease", 0x14, 1)),
                                        FROM(2, 4, D(u"SystemBiosMinorRelease", 0x15, 1)),
                                        FROM(2, 4, D(u"EmbeddedControllerFirmwareMajorRelease", 0x16, 1)),
                                        FROM(2, 4, D(u"EmbeddedControllerFirmwareMinorRelease", 0x17, 1))};
  PrintFields(View, kReleases, Option);
  if (VersionAtLeast(3, 1) && Has(View, 0x18, 2)) {
    const UINT32 Extended = UINT32(Value(View, 0x18, 2));
    // The low 14 bits are the size and the top two the unit. 0x4010 has unit 1 and size 0x10,
    // which prints as 16 GB.
    ShellPrintAt(-1, -1, u"ExtendedBiosSize:  %d %s\r\n", Extended & 0x3FFF, (Extended >> 14) == 0 ? u"MB" : u"GB");
  }
}

// Type 3's SKU string lies behind its contained elements.
VOID ShowChassis(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  // Offset 0x05 is listed twice on purpose: once as the raw number and once as the name from
  // kChassisTypes.
  constexpr SMBIOS_FIELD kFields[] = {S(u"Manufacturer", 0x04), D(u"Type", 0x05, 1),      T(kChassisTypes, 0x05),
                                      S(u"Version", 0x06),      S(u"SerialNumber", 0x07), S(u"AssetTag", 0x08)};
  PrintFields(View, kFields, Option);
  // The three state bytes at 0x09, 0x0A and 0x0B share one value table, so each gets a prefix that
  // tells which state it is.
  constexpr CONST CHAR16 *kStates[] = {u"Bootup state ", u"Power Supply State ", u"Thermal state "};
  for (UINTN Index = 0; Index < 3; ++Index) {
    if (Has(View, 0x09 + Index, 1)) {
      ShellPrintAt(-1, -1, kStates[Index]);
      SmbiosDisplayText(kChassisStates, View.Bytes[0x09 + Index], Option);
    }
  }
  if (Has(View, 0x0C, 1)) {
    ShellPrintAt(-1, -1, u"Security Status ");
    SmbiosDisplayText(kChassisSecurity, View.Bytes[0x0C], Option);
  }
  constexpr SMBIOS_FIELD kLater[] = {FROM(2, 3, X(u"OemDefined", 0x0D, 4)), FROM(2, 3, D(u"Height", 0x11, 1)),
                                     FROM(2, 3, D(u"NumberofPowerCords", 0x12, 1))};
  PrintFields(View, kLater, Option);
  if (VersionAtLeast(2, 7) && Has(View, 0x13, 2)) {
    // The contained elements start at 0x15 and take count times record length bytes. With 2
    // elements of 3 bytes the string number is at 0x15 + 6 = 0x1B.
    const UINTN Sku = 0x15 + UINTN(View.Bytes[0x13]) * View.Bytes[0x14];
    // Both factors come from the table, so the product may point far behind the formatted part; in
    // that case no SKU line is printed.
    if (Sku < View.Length) {
      PrintString(View, u"SKUNumber", View.Bytes[Sku]);
    }
  }
}

// Type 4: family, voltage and status need their own lines.
VOID ShowProcessor(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kStart[] = {S(u"SocketDesignation", 0x04), T(kProcessorTypes, 0x05)};
  PrintFields(View, kStart, Option);
  if (Has(View, 0x06, 1)) {
    ShellPrintAt(-1, -1, u"Processor Family: ");
    // The value 0xFE in the one-byte family says that the real family is in the word at 0x28,
    // which exists from version 2.6.
    const BOOLEAN Second = VersionAtLeast(2, 6) && View.Length > 0x28 && View.Bytes[0x06] == 0xFE;
    PrintToConOut(u"%s", SmbiosProcessorFamily(Second ? UINT16(Value(View, 0x28, 2)) : View.Bytes[0x06]));
  }
  constexpr SMBIOS_FIELD kIdentity[] = {S(u"ProcessorManufacture", 0x07), X(u"ProcessorId", 0x08, 8),
                                        S(u"ProcessorVersion", 0x10)};
  PrintFields(View, kIdentity, Option);
  if (Has(View, 0x11, 1)) {
    const UINT8 Voltage = View.Bytes[0x11];
    ShellPrintAt(-1, -1, u"Processor Information -  Voltage:\r\n");
    // The top bit selects between two encodings. With it set, the rest is the voltage in tenths:
    // 0x8C gives 140 - 128 = 12, so 1.2 V.
    if ((Voltage & 0x80) != 0) {
      ShellPrintAt(-1, -1, u"Processor current voltage = (%d/10)V\r\n", UINT32(Voltage - 128));
    } else {
      constexpr CONST CHAR16 *kSupported[] = {u" 5V is supported\r\n", u" 3.3V is supported\r\n",
                                              u" 2.9V is supported\r\n"};
      // Without the top bit each low bit is a supported voltage, and several may be set. Bits 3 to
      // 6 have no meaning and are reported as errors; kSupported has no entry for them.
      for (UINTN Bit = 0; Bit < 7; ++Bit) {
        if ((Voltage >> Bit) & 1) {
          if (Bit < 3) {
            ShellPrintAt(-1, -1, kSupported[Bit]);
          } else {
            ShellPrintAt(-1, -1, u"Error, reserved BIT %d must be zero\r\n", UINT32(Bit));
          }
        }
      }
    }
  }
  constexpr SMBIOS_FIELD kSpeeds[] = {D(u"ExternalClock", 0x12, 2), D(u"MaxSpeed", 0x14, 2),
                                      D(u"CurrentSpeed", 0x16, 2)};
  PrintFields(View, kSpeeds, Option);
  if (Has(View, 0x18, 1)) {
    const UINT8 Status = View.Bytes[0x18];
    ShellPrintAt(-1, -1, u"Processor Status:\r\n");
    // Tested from the highest bit down and ended at the first one found, so a byte with several
    // reserved bits set gives one error line.
    constexpr UINT8 kReserved[] = {7, 5, 4, 3};
    for (UINT8 Bit : kReserved) {
      if ((Status >> Bit) & 1) {
        ShellPrintAt(-1, -1, u"Error, reserved BIT %d must be zero\r\n", UINT32(Bit));
        break;
      }
    }
    // Bit 6 is the socket and bits 2:0 are the processor state, so 0x41 prints a populated socket
    // and an enabled processor.
    ShellPrintAt(-1, -1, (Status & 0x40) != 0 ? u"CPU Socket Populated\r\n" : u"CPU Socket Unpopulated Bits\r\n");
    constexpr CONST CHAR16 *kStates[] = {u"Unknown\r\n",
                                         u"CPU Enabled\r\n",
                                         u"CPU Disabled by User via BIOS Setup\r\n",
                                         u"CPU Disabled By BIOS (POST Error)\r\n",
                                         u"CPU is Idle, waiting to be enabled\r\n",
                                         u"Reserved\r\n",
                                         u"Reserved\r\n",
                                         u"Others\r\n"};
    // The mask limits the index to 0 to 7, and the table has an entry for each of these values,
    // the reserved ones included.
    ShellPrintAt(-1, -1, kStates[Status & 7]);
  }
  // Ordered by offset, not by version; each row is checked on its own. The 3.0 counts are words,
  // while the 2.5 counts are single bytes, and both are shown when present.
  constexpr SMBIOS_FIELD kRest[] = {T(kProcessorUpgrades, 0x19),
                                    H(u"L1CacheHandle", 0x1A, 2),
                                    H(u"L2CacheHandle", 0x1C, 2),
                                    H(u"L3CacheHandle", 0x1E, 2),
                                    FROM(2, 3, S(u"SerialNumber", 0x20)),
                                    FROM(2, 3, S(u"AssetTag", 0x21)),
                                    FROM(2, 3, S(u"PartNumber", 0x22)),
                                    FROM(2, 5, D(u"CoreCount", 0x23, 1)),
                                    FROM(2, 5, D(u"EnabledCoreCount", 0x24, 1)),
                                    FROM(2, 5, D(u"ThreadCount", 0x25, 1)),
                                    FROM(2, 5, B(kProcessorCharacteristics, 0x26, 2)),
                                    FROM(3, 0, D(u"CoreCount2", 0x2A, 2)),
                                    FROM(3, 0, D(u"EnabledCoreCount2", 0x2C, 2)),
                                    FROM(3, 0, D(u"ThreadCount2", 0x2E, 2))};
  PrintFields(View, kRest, Option);
}

// Type 7: the configuration word's fields.
VOID ShowCache(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kName[] = {S(u"SocketDesignation", 0x04)};
  PrintFields(View, kName, Option);
  if (Has(View, 0x05, 2)) {
    const UINT32 Configuration = UINT32(Value(View, 0x05, 2));
    ShellPrintAt(-1, -1, u"Cache Configuration:\r\n");
    // Highest bit first, with one error line at most. These are the bits that none of the fields
    // decoded below uses.
    constexpr UINT8 kReserved[] = {15, 14, 13, 12, 11, 10, 4};
    for (UINT8 Bit : kReserved) {
      if ((Configuration >> Bit) & 1) {
        ShellPrintAt(-1, -1, u"Error, reserved BIT %d must be zero\r\n", UINT32(Bit));
        break;
      }
    }
    constexpr CONST CHAR16 *kModes[] = {u"Write Through\r\n", u"Write Back\r\n", u"Varies with Memory Address\r\n",
                                        u"Unknown\r\n"};
    constexpr CONST CHAR16 *kLocations[] = {u"Internal\r\n", u"External\r\n", u"Reserved\r\n", u"Unknown\r\n"};
    // The word is decoded from its upper fields down. 0x0181 has mode 1, the enable bit, location
    // 0 and level bits 1, so it prints Write Back, Enabled, Internal, Not Socketed and Level 2.
    ShellPrintAt(-1, -1, kModes[(Configuration >> 8) & 3]);
    ShellPrintAt(-1, -1, (Configuration & 0x80) != 0 ? u"Enabled " : u"Disabled\r\n");
    ShellPrintAt(-1, -1, kLocations[(Configuration >> 5) & 3]);
    ShellPrintAt(-1, -1, (Configuration & 0x08) != 0 ? u"Socketed\r\n" : u"Not Socketed\r\n");
    // The level is stored less one, so 0 in the low three bits means a level 1 cache.
    ShellPrintAt(-1, -1, u"Level %d\r\n", (Configuration & 7) + 1);
  }
  // The word at 0x0D appears as a raw number and again through kCacheSramTypes, which looks at its
  // low byte only.
  constexpr SMBIOS_FIELD kFields[] = {H(u"MaximumCacheSize", 0x07, 2),
                                      H(u"InstalledSize", 0x09, 2),
                                      H(u"SupportedSRAMType", 0x0B, 2),
                                      H(u"CurrentSRAMType", 0x0D, 2),
                                      B(kCacheSramTypes, 0x0D, 1),
                                      H(u"CacheSpeed", 0x0F, 1),
                                      T(kCacheErrorCorrection, 0x10),
                                      T(kSystemCacheTypes, 0x11),
                                      T(kCacheAssociativity, 0x12),
                                      FROM(3, 1, H(u"MaximumCacheSize2", 0x13, 4)),
                                      FROM(3, 1, H(u"InstalledSize2", 0x17, 4))};
  PrintFields(View, kFields, Option);
}

// Type 9: what the slot id means depends on the slot's type.
VOID ShowSlot(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kFields[] = {S(u"SlotDesignation", 0x04), T(kSlotTypes, 0x05), T(kSlotDataBusWidths, 0x06),
                                      T(kSlotUsages, 0x07), T(kSlotLengths, 0x08)};
  PrintFields(View, kFields, Option);
  // A check that reaches up to 0x0A also covers the type byte at 0x05, which is read without one
  // of its own.
  if (Has(View, 0x09, 2)) {
    const UINT8 Type = View.Bytes[0x05];
    const UINT32 Id = UINT32(Value(View, 0x09, 2));
    SmbiosDisplayText(kSlotTypes, Type, Option);
    ShellPrintAt(-1, -1, u" Slot Id:");
    // The type is compared as a raw value, because the same id is a slot number, an adapter number
    // or a routing table entry depending on it.
    if (Type == 0x04 || Type == 0x05) {
      ShellPrintAt(-1, -1,
                   Type == 0x04 ? u" the logical Micro Channel slot number is:" : u" the logical EISA slot number is:");
      // For these two types only 1 to 15 are valid slot numbers; 0 and anything above 15 are
      // reported and not printed.
      if (Id >= 1 && Id <= 15) {
        ShellPrintAt(-1, -1, u" %d\r\n", Id);
      } else {
        ShellPrintAt(-1, -1, u" error, not 1-15.\r\n");
      }
    } else if (Type == 0x07) {
      ShellPrintAt(-1, -1, u" Identifies the Adapter Number is: %d\r\n", Id);
    } else if (Type == 0x06 || (Type >= 0x0E && Type <= 0x12) || (Type >= 0xA5 && Type <= 0xB6)) {
      ShellPrintAt(-1, -1,
                   u" the value present in the Slot Number field of the PCI Interrupt Routing table entry "
                   u"that is associated with this slot is: %d\r\n",
                   Id);
    } else {
      ShellPrintAt(-1, -1, u" undefined Slot Id\r\n");
    }
  }
  // The segment, bus and device rows need version 2.6 as well as the bytes, so an older table does
  // not show bytes it gives no meaning to.
  constexpr SMBIOS_FIELD kRest[] = {B(kSlotCharacteristics1, 0x0B, 1), B(kSlotCharacteristics2, 0x0C, 1),
                                    FROM(2, 6, H(u"SegmentGroupNum", 0x0D, 2)), FROM(2, 6, H(u"BusNum", 0x0F, 1)),
                                    FROM(2, 6, H(u"DevFuncNum", 0x10, 1))};
  PrintFields(View, kRest, Option);
}

// Types 11 and 12: a count of strings, listed one per line.
VOID ShowStrings(CONST STRUCTURE_VIEW &View) {
  // The string count is the only field; without it there is nothing to list.
  if (!Has(View, 0x04, 1)) {
    return;
  }
  ShellPrintAt(-1, -1, u"StringCount: %d\n", UINT32(View.Bytes[0x04]));
  // The second condition is what ends the loop for a count of 255: Number is one byte, so after
  // 255 it wraps to 0, which would still be below the count.
  for (UINT8 Number = 1; Number <= View.Bytes[0x04] && Number != 0; ++Number) {
    CONST UINT8 *Structure = View.Bytes;
    CONST CHAR8 *Text = SmbiosGetString(&Structure, Number);
    // A count higher than the number of strings gives empty lines for the missing ones.
    ShellPrintAt(-1, -1, u"%a\n", Text != nullptr ? Text : "");
  }
}

// Handles the types whose fields can be listed as rows. The tables are set up first, and the type
// byte then picks one of them.
VOID ShowSimple(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  // The 16 bytes from 0x08 end right before the wake-up byte at 0x18, so dump width and next
  // offset must stay in step.
  constexpr SMBIOS_FIELD kSystem[] = {
      S(u"Manufacturer", 0x04),          S(u"ProductName", 0x05),       S(u"Version", 0x06),
      S(u"SerialNumber", 0x07),          X(u"Uuid", 0x08, 16),          T(kSystemWakeupTypes, 0x18),
      FROM(2, 4, S(u"SKUNumber", 0x19)), FROM(2, 4, S(u"Family", 0x1A))};
  // The feature flags at 0x09 are single bits and go through B, while the board type at 0x0D is
  // one value and goes through T.
  constexpr SMBIOS_FIELD kBoard[] = {
      S(u"Manufacturer", 0x04),      S(u"ProductName", 0x05),      S(u"Version", 0x06),
      S(u"SerialNumber", 0x07),      S(u"AssetTag", 0x08),         B(kBaseboardFeatureFlags, 0x09, 1),
      S(u"LocationInChassis", 0x0A), H(u"ChassisHandle", 0x0B, 2), T(kBoardTypes, 0x0D)};
  // The 64-bit capacity at 0x0F is an addition of version 2.7. It is printed next to the 32-bit
  // one, not in place of it.
  constexpr SMBIOS_FIELD kArray[] = {T(kMemoryArrayLocations, 0x04),
                                     T(kMemoryArrayUses, 0x05),
                                     T(kMemoryArrayErrorCorrection, 0x06),
                                     H(u"MaximumCapacity", 0x07, 4),
                                     H(u"MemoryErrorInformationHandle", 0x0B, 2),
                                     H(u"NumberOfMemoryDevices", 0x0D, 2),
                                     FROM(2, 7, L(u"ExtendedMaximumCapacity", 0x0F))};
  // Follows the growth of the type: rows up to 0x1A have no version, then come those of 2.6, 2.7
  // and 2.8. Size and ExtendedSize are shown as stored, without a unit being worked out.
  constexpr SMBIOS_FIELD kDevice[] = {H(u"MemoryArrayHandle", 0x04, 2),
                                      H(u"MemoryErrorInformationHandle", 0x06, 2),
                                      D(u"TotalWidth", 0x08, 2),
                                      D(u"DataWidth", 0x0A, 2),
                                      D(u"Size", 0x0C, 2),
                                      T(kMemoryFormFactors, 0x0E),
                                      H(u"DeviceSet", 0x0F, 1),
                                      S(u"DeviceLocator", 0x10),
                                      S(u"BankLocator", 0x11),
                                      T(kMemoryDeviceTypes, 0x12),
                                      B(kMemoryTypeDetails, 0x13, 2),
                                      H(u"Speed", 0x15, 2),
                                      S(u"Manufacturer", 0x17),
                                      S(u"SerialNumber", 0x18),
                                      S(u"AssetTag", 0x19),
                                      S(u"PartNumber", 0x1A),
                                      FROM(2, 6, H(u"Attributes", 0x1B, 1)),
                                      FROM(2, 7, D(u"ExtendedSize", 0x1C, 4)),
                                      FROM(2, 7, D(u"ConfiguredMemoryClockSpeed", 0x20, 2)),
                                      FROM(2, 8, D(u"MinimumVoltage", 0x22, 2)),
                                      FROM(2, 8, D(u"MaximumVoltage", 0x24, 2)),
                                      FROM(2, 8, D(u"ConfiguredVoltage", 0x26, 2))};
  // The 64-bit addresses lie behind the older fields, at 0x0F and 0x17, so the first four rows
  // keep their offsets in every version.
  constexpr SMBIOS_FIELD kArrayMapped[] = {H(u"StartingAddress", 0x04, 4),
                                           H(u"EndingAddress", 0x08, 4),
                                           H(u"MemoryArrayHandle", 0x0C, 2),
                                           H(u"PartitionWidth", 0x0E, 1),
                                           FROM(2, 7, L(u"ExtendedStartingAddress", 0x0F)),
                                           FROM(2, 7, L(u"ExtendedEndingAddress", 0x17))};
  // Three more bytes than in kArrayMapped, at 0x10 to 0x12, push the 64-bit addresses to 0x13 and
  // 0x1B.
  constexpr SMBIOS_FIELD kDeviceMapped[] = {H(u"StartingAddress", 0x04, 4),
                                            H(u"EndingAddress", 0x08, 4),
                                            H(u"MemoryDeviceHandle", 0x0C, 2),
                                            H(u"MemoryArrayMappedAddressHandle", 0x0E, 2),
                                            H(u"PartitionRowPosition", 0x10, 1),
                                            H(u"InterleavePosition", 0x11, 1),
                                            H(u"InterleavedDataDepth", 0x12, 1),
                                            FROM(2, 7, L(u"ExtendedStartingAddress", 0x13)),
                                            FROM(2, 7, L(u"ExtendedEndingAddress", 0x1B))};
  // The 15 reserved bytes run from 0x06 to 0x14, so the current language's string number follows
  // at 0x15.
  constexpr SMBIOS_FIELD kLanguage[] = {D(u"InstallableLanguages", 0x04, 1), D(u"Flags", 0x05, 1),
                                        X(u"Reserved", 0x06, 15), S(u"CurrentLanguages", 0x15)};
  constexpr SMBIOS_FIELD kMemoryError32[] = {
      T(kMemoryErrorTypes, 0x04),    T(kMemoryErrorGranularities, 0x05),     T(kMemoryErrorOperations, 0x06),
      H(u"VendorSyndrome", 0x07, 4), H(u"MemoryArrayErrorAddress", 0x0B, 4), H(u"DeviceErrorAddress", 0x0F, 4),
      H(u"ErrorResolution", 0x13, 4)};
  // The same fields as in kMemoryError32, but with 8-byte addresses, which move the later offsets:
  // the resolution is at 0x1B instead of 0x13.
  constexpr SMBIOS_FIELD kMemoryError64[] = {T(kMemoryErrorTypes, 0x04),          T(kMemoryErrorGranularities, 0x05),
                                             T(kMemoryErrorOperations, 0x06),     H(u"VendorSyndrome", 0x07, 4),
                                             L(u"MemoryArrayErrorAddress", 0x0B), L(u"DeviceErrorAddress", 0x13),
                                             H(u"ErrorResolution", 0x1B, 4)};
  constexpr SMBIOS_FIELD kPointing[] = {T(kPointingDeviceTypes, 0x04), T(kPointingDeviceInterfaces, 0x05),
                                        D(u"NumberOfButtons", 0x06, 1)};
  constexpr SMBIOS_FIELD kPowerControls[] = {
      H(u"NextScheduledPowerOnMonth", 0x04, 1), H(u"NextScheduledPowerOnDayOfMonth", 0x05, 1),
      H(u"NextScheduledPowerOnHour", 0x06, 1), H(u"NextScheduledPowerOnMinute", 0x07, 1),
      H(u"NextScheduledPowerOnSecond", 0x08, 1)};
  // Has no row for 0x06, because that byte packs two values and is printed in the switch below.
  constexpr SMBIOS_FIELD kCooling[] = {H(u"TemperatureProbeHandle", 0x04, 2), H(u"CoolingUnitGroup", 0x07, 1),
                                       H(u"OEMDefined", 0x08, 4), H(u"NominalSpeed", 0x0C, 2),
                                       FROM(2, 7, S(u"Description", 0x0E))};
  constexpr SMBIOS_FIELD kManagement[] = {S(u"Description", 0x04), T(kManagementDeviceTypes, 0x05),
                                          H(u"Address", 0x06, 4), T(kManagementAddressTypes, 0x0A)};
  constexpr SMBIOS_FIELD kComponent[] = {S(u"Description", 0x04), H(u"ManagementDeviceHandle", 0x05, 2),
                                         H(u"ComponentHandle", 0x07, 2), H(u"ThresholdHandle", 0x09, 2)};
  // Three pairs of lower and upper limits, each a word, so the offsets rise by two without a gap.
  constexpr SMBIOS_FIELD kThreshold[] = {
      H(u"LowerThresholdNonCritical", 0x04, 2),    H(u"UpperThresholdNonCritical", 0x06, 2),
      H(u"LowerThresholdCritical", 0x08, 2),       H(u"UpperThresholdCritical", 0x0A, 2),
      H(u"LowerThresholdNonRecoverable", 0x0C, 2), H(u"UpperThresholdNonRecoverable", 0x0E, 2)};
  constexpr SMBIOS_FIELD kIpmi[] = {T(kBmcInterfaceTypes, 0x04), H(u"IPMISpecificationRevision", 0x05, 1),
                                    H(u"I2CSlaveAddress", 0x06, 1), H(u"NVStorageDeviceAddress", 0x07, 1),
                                    L(u"BaseAddress", 0x08)};
  constexpr SMBIOS_FIELD kHostInterface[] = {T(kHostInterfaceTypes, 0x04)};
  // The cases are not in numeric order. A new type with a plain layout needs a table above, a case
  // here and, from 44 on, a higher limit in SmbiosShowStructure.
  switch (View.Bytes[0]) {
    case 13:
      PrintFields(View, kLanguage, Option);
      return;
    case 18:
      PrintFields(View, kMemoryError32, Option);
      return;
    case 33:
      PrintFields(View, kMemoryError64, Option);
      return;
    case 21:
      PrintFields(View, kPointing, Option);
      return;
    case 25:
      PrintFields(View, kPowerControls, Option);
      return;
    case 27:
      if (Has(View, 0x06, 1)) {
        // The upper three bits are the state and the lower five the type: 0x63 is 0110 0011, so
        // state 3 and type 3.
        SmbiosDisplayText(kCoolingDeviceStates, UINT8(View.Bytes[0x06] >> 5), Option);
        SmbiosDisplayText(kCoolingDeviceTypes, UINT8(View.Bytes[0x06] & 0x1F), Option);
      }
      PrintFields(View, kCooling, Option);
      return;
    case 34:
      PrintFields(View, kManagement, Option);
      return;
    case 35:
      PrintFields(View, kComponent, Option);
      return;
    case 36:
      PrintFields(View, kThreshold, Option);
      return;
    case 38:
      PrintFields(View, kIpmi, Option);
      return;
    case 42:
      PrintFields(View, kHostInterface, Option);
      return;
    case 1:
      PrintFields(View, kSystem, Option);
      return;
    case 2:
      PrintFields(View, kBoard, Option);
      return;
    case 16:
      PrintFields(View, kArray, Option);
      return;
    case 17:
      PrintFields(View, kDevice, Option);
      return;
    case 19:
      PrintFields(View, kArrayMapped, Option);
      return;
    case 20:
      PrintFields(View, kDeviceMapped, Option);
      return;
    default:
      return;
  }
}

VOID ShowBootInformation(CONST STRUCTURE_VIEW &View) {
  constexpr SMBIOS_FIELD kReserved[] = {X(u"Reserved", 0x04, 6)};
  // This function takes no Option, so SHOW_DETAIL is passed only to satisfy PrintFields; a dump
  // row does not look at it.
  PrintFields(View, kReserved, SHOW_DETAIL);
  if (!Has(View, 0x0A, 1)) {
    return;
  }
  // Indexed by the status value, so its nine entries must match the limit of 8 tested below.
  constexpr CONST CHAR16 *kStatus[] = {u" No errors detected",
                                       u" No bootable media",
                                       u" Normal operating system failed to load. ",
                                       u" Firmware-detected hardware failure, including \"unknown\" failure types. ",
                                       u" Operating system-detected hardware failure. ",
                                       u" User-requested boot, usually through a keystroke",
                                       u" System security violation",
                                       u" Previously-requested image. ",
                                       u" A system watchdog timer expired, causing the system to reboot."};
  const UINT8 Status = View.Bytes[0x0A];
  ShellPrintAt(-1, -1, u"System Boot Status: ");
  // The tests run upwards, so each branch needs just its upper end: 9 to 0x7F, 0x80 to 0xBF and
  // 0xC0 to 0xFF.
  if (Status <= 8) {
    ShellPrintAt(-1, -1, u"%s\r\n", kStatus[Status]);
  } else if (Status <= 0x7F) {
    ShellPrintAt(-1, -1, u" Reserved for future assignment via this specification. \r\n");
  } else if (Status <= 0xBF) {
    ShellPrintAt(-1, -1, u" Vendor/OEM-specific implementations. \r\n");
  } else {
    ShellPrintAt(-1, -1, u" Product-specific implementations. \r\n");
  }
}

// Types 26, 28 and 29: a probe's status and location, then its readings.
VOID ShowProbe(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  // Kept apart from the readings so that the description prints before the status and location,
  // which come from one packed byte.
  constexpr SMBIOS_FIELD kDescription[] = {S(u"Description", 0x04)};
  PrintFields(View, kDescription, Option);
  if (Has(View, 0x05, 1)) {
    // The top three bits are the status and the low five the location, so 0x67 gives status 3 and
    // location 7.
    const UINT8 Status = UINT8(View.Bytes[0x05] >> 5);
    const UINT8 Location = UINT8(View.Bytes[0x05] & 0x1F);
    // The three probe types share this layout but not their value tables; the type byte at offset
    // 0 decides which pair is used.
    switch (View.Bytes[0]) {
      case 26:
        SmbiosDisplayText(kProbeStates, Status, Option);
        SmbiosDisplayText(kVoltageProbeLocations, Location, Option);
        break;
      case 28:
        SmbiosDisplayText(kTemperatureProbeStates, Status, Option);
        SmbiosDisplayText(kVoltageProbeLocations, Location, Option);  // named as the voltage probe's
        break;
      default:
        SmbiosDisplayText(kCurrentProbeStates, Status, Option);
        SmbiosDisplayText(kCurrentProbeLocations, Location, Option);
        break;
    }
  }
  // These offsets are the same for the three types, and no version is given. A shorter probe just
  // loses the rows that do not fit.
  constexpr SMBIOS_FIELD kReadings[] = {
      H(u"MaximumValue", 0x06, 2), H(u"MinimumValue", 0x08, 2), H(u"Resolution", 0x0A, 2),  H(u"Tolerance", 0x0C, 2),
      H(u"Accuracy", 0x0E, 2),     H(u"OEMDefined", 0x10, 4),   H(u"NominalValue", 0x14, 2)};
  PrintFields(View, kReadings, Option);
}

// Type 6: banks as nibbles, sizes with their connection.
VOID ShowMemorySize(UINT8 Size) {
  ShellPrintAt(-1, -1, u"Memory Size:");
  // The top bit is the connection and is masked off first, so that the three special codes match
  // for both kinds of module.
  switch (Size & 0x7F) {
    case 0x7D:
      ShellPrintAt(-1, -1, u" Memory Size Not determinable (Installed Size only)\r\n");
      break;
    case 0x7E:
      ShellPrintAt(-1, -1, u" Module is installed, but no memory has been enabled\r\n");
      break;
    case 0x7F:
      ShellPrintAt(-1, -1, u" Not installed\r\n");
      break;
    default:
      // The size is stored as a power of two: 0x88 prints 1 << 8 = 256 MB with a double-bank
      // connection. The mask keeps the shift below 32, where it would be undefined.
      ShellPrintAt(-1, -1, u" Memory Size: %d MB\r\n", 1u << (Size & 0x1F));
      break;
  }
  ShellPrintAt(-1, -1,
               (Size & 0x80) != 0 ? u"The memory module has a Double-bank connection\r\n"
                                  : u"The memory module has a Single-bank connection\r\n");
}

VOID ShowMemoryModule(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kName[] = {S(u"SocketDesignation", 0x04)};
  PrintFields(View, kName, Option);
  if (Has(View, 0x05, 1)) {
    // Each nibble names a bank. 0x12 prints banks 1 and 2, while 0x1F prints bank 1 alone, because
    // 0x0F in the low nibble stands for no second bank.
    const UINT32 High = View.Bytes[0x05] >> 4;
    const UINT32 Low = View.Bytes[0x05] & 0x0F;
    ShellPrintAt(-1, -1, u"Bank Connections:");
    if (Low == 0x0F) {
      ShellPrintAt(-1, -1, u"Bank %d(RAS# %d)\r\n", High, High);
    } else {
      ShellPrintAt(-1, -1, u"Banks %d & %d(RAS# %d & %d)\r\n", High, Low, High, Low);
    }
  }
  constexpr SMBIOS_FIELD kFields[] = {D(u"CurrentSpeed", 0x06, 1), B(kMemoryModuleTypes, 0x07, 2)};
  PrintFields(View, kFields, Option);
  // Checking the later byte at 0x0A covers the installed size at 0x09 too, so both sizes are shown
  // or neither is.
  if (Has(View, 0x0A, 1)) {
    ShellPrintAt(-1, -1, u"Installed ");
    ShowMemorySize(View.Bytes[0x09]);
    ShellPrintAt(-1, -1, u"Enabled ");
    ShowMemorySize(View.Bytes[0x0A]);
  }
  // Placed after the sizes to keep the output in offset order.
  constexpr SMBIOS_FIELD kErrors[] = {B(kMemoryModuleErrors, 0x0B, 1)};
  PrintFields(View, kErrors, Option);
}

// Type 5: the controller's capabilities and the handles of its modules, as many as lie in the structure.
VOID ShowMemoryController(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kFields[] = {T(kMemoryErrorDetecting, 0x04), B(kMemoryErrorCorrecting, 0x05, 1)};
  PrintFields(View, kFields, Option);
  // Without the slot count the offsets of everything behind it are unknown, so the function stops
  // here. With it, the bytes from 0x06 to 0x0E can be read without further checks.
  if (!Has(View, 0x0E, 1)) {
    return;
  }
  ShellPrintAt(-1, -1, u"Support ");
  SmbiosDisplayText(kMemoryInterleave, View.Bytes[0x06], Option);
  ShellPrintAt(-1, -1, u"Current ");
  SmbiosDisplayText(kMemoryInterleave, View.Bytes[0x07], Option);
  // The byte is an exponent: 0x05 means modules of up to 32 MB. The mask keeps the shift count
  // below 32.
  const UINT32 Module = 1u << (View.Bytes[0x08] & 0x1F);
  const UINT32 Slots = View.Bytes[0x0E];
  ShellPrintAt(-1, -1, u"The size of the largest memory module supported (per slot): ");
  ShellPrintAt(-1, -1, u"%d MB\r\n", Module);
  if (Option >= SHOW_DETAIL) {
    ShellPrintAt(-1, -1, u"The maximum amount of memory supported by this controller: ");
    ShellPrintAt(-1, -1, u"%d * %d = %d MB\r\n", Module, Slots, Module * Slots);
  }
  constexpr SMBIOS_FIELD kMore[] = {B(kMemorySpeeds, 0x09, 2), B(kMemoryModuleTypes, 0x0B, 2),
                                    B(kMemoryModuleVoltages, 0x0D, 1), D(u"AssociatedMemorySlotNum", 0x0E, 1)};
  PrintFields(View, kMore, Option);
  ShellPrintAt(-1, -1, u"There are %d Handles controlled by this controller\r\n", Slots);
  if (Option >= SHOW_DETAIL && Slots != 0) {
    ShellPrintAt(-1, -1, u"Handles' List controlled by this controller:\r\n");
    // Two limits apply: the stated slot count and the bytes that are there. The line above the
    // list gives the stated count, so fewer handles may follow it.
    for (UINT32 Index = 0; Index < Slots && Has(View, 0x0F + 2 * Index, 2); ++Index) {
      ShellPrintAt(-1, -1, u"Handle%d: 0x%04x\r\n", Index + 1, UINT32(Value(View, 0x0F + 2 * Index, 2)));
    }
  }
  // The last byte moves with the number of handles: with 4 slots they fill 0x0F to 0x16, and the
  // byte is at 0x17. Its bits have the same meaning as the capability byte at 0x05.
  if (Has(View, 0x0F + 2 * Slots, 1)) {
    SmbiosDisplayBits(kMemoryErrorCorrecting, View.Bytes[0x0F + 2 * Slots], Option);
  }
}

// Type 23: the reset capabilities byte.
VOID ShowSystemReset(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  if (Has(View, 0x04, 1)) {
    const UINT8 Capabilities = View.Bytes[0x04];
    ShellPrintAt(-1, -1, u"System Reset Capabilities: ");
    // Larger than 0x3F means that bit 6 or 7 is set; the remaining bits are still decoded.
    if (Capabilities > 0x3F) {
      ShellPrintAt(-1, -1, u"Bits 7:6 are reserved bits, must be zero\r\n");
    }
    ShellPrintAt(-1, -1,
                 (Capabilities & 0x20) != 0 ? u"System contains a watchdog timer\r\n"
                                            : u"System does not contain a watchdog timer\r\n");
    constexpr CONST CHAR16 *kLimit[] = {u"Reserved\r\n", u"Operating system\r\n", u"System utilities\r\n",
                                        u"Do not reboot Bits\r\n"};
    constexpr CONST CHAR16 *kBoot[] = {u"Reserved\r\n", u"Operating system\r\n", u"System utilities\r\n",
                                       u"Do not reboot\r\n"};
    ShellPrintAt(-1, -1, u"Boot Option on Limit: ");
    // The limit option is in bits 4:3 and the boot option in bits 2:1. 0x2A shows a watchdog,
    // Operating system for both options, and a disabled reset.
    ShellPrintAt(-1, -1, kLimit[(Capabilities >> 3) & 3]);
    ShellPrintAt(-1, -1, u"Boot Option :");
    ShellPrintAt(-1, -1, kBoot[(Capabilities >> 1) & 3]);
    PrintToConOut((Capabilities & 1) != 0 ? u"The system reset is enabled by the user\n"
                                          : u"The system reset is disabled by the user\n");
  }
  // The four counters are words behind the single capabilities byte, so they start at the odd
  // offset 0x05.
  constexpr SMBIOS_FIELD kFields[] = {H(u"ResetCount", 0x05, 2), H(u"ResetLimit", 0x07, 2),
                                      H(u"TimerInterval", 0x09, 2), H(u"Timeout", 0x0B, 2)};
  PrintFields(View, kFields, Option);
}

// Type 24: four two-bit settings.
VOID ShowHardwareSecurity(CONST STRUCTURE_VIEW &View) {
  if (!Has(View, 0x04, 1)) {
    return;
  }
  constexpr CONST CHAR16 *kNames[] = {u"Power-on Password Status: ", u"Keyboard Password Status: ",
                                      u"Administrator Password Status: ", u"Front Panel Reset Status: "};
  constexpr CONST CHAR16 *kStates[] = {u"Disabled\r\n", u"Enabled\r\n", u"Not Implemented\r\n", u"Unknown\r\n"};
  ShellPrintAt(-1, -1, u"Hardware Security Settings: \r\n");
  // The first name belongs to the top two bits, so the shift falls from 6 to 0. 0x1B is 00 01 10
  // 11 and prints Disabled, Enabled, Not Implemented and Unknown in that order.
  for (UINTN Index = 0; Index < 4; ++Index) {
    ShellPrintAt(-1, -1, kNames[Index]);
    ShellPrintAt(-1, -1, kStates[(View.Bytes[0x04] >> (6 - 2 * Index)) & 3]);
  }
}

// Type 37: the devices of a channel, three bytes each, as many as lie in the structure.
VOID ShowMemoryChannel(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kFields[] = {T(kMemoryChannelTypes, 0x04), H(u"MaximumChannelLoad", 0x05, 1),
                                      H(u"MemoryDeviceCount", 0x06, 1)};
  PrintFields(View, kFields, Option);
  // The count byte is checked in the condition because a shorter structure has none. An entry is
  // shown only when all three of its bytes fit, at 0x07, 0x0A, 0x0D and so on.
  for (UINT32 Index = 0; Has(View, 0x06, 1) && Index < View.Bytes[0x06] && Has(View, 0x07 + 3 * Index, 3); ++Index) {
    CONST UINT8 *Device = View.Bytes + 0x07 + 3 * Index;
    ShellPrintAt(-1, -1, u"Memory Device %d:\r\n", Index + 1);
    ShellPrintAt(-1, -1, u"Device Load: 0x%02x,", UINT32(Device[0]));
    // The handle follows the one-byte load and is read unaligned, since the three-byte step puts
    // it on even and odd offsets alike.
    ShellPrintAt(-1, -1, u"Device Handle: 0x%04x\r\n", UINT32(UnalignedRead16(Device + 1)));
  }
}

// Type 41: an onboard device with its PCI place.
VOID ShowOnboardDevice(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kName[] = {S(u"ReferenceDesignation", 0x04)};
  PrintFields(View, kName, Option);
  if (Has(View, 0x05, 1)) {
    // The top bit is the enable flag and must be cleared before the lookup: 0x85 is an enabled
    // device of type 5.
    ShellPrintAt(-1, -1, (View.Bytes[0x05] & 0x80) != 0 ? u"Device Enabled\n" : u"Device Disabled\n");
    SmbiosDisplayText(kOnboardDeviceTypes, UINT8(View.Bytes[0x05] & 0x7F), Option);
  }
  // The device's place is split into segment group, bus and a combined device and function byte,
  // which is printed undivided.
  constexpr SMBIOS_FIELD kFields[] = {H(u"DeviceTypeInstance", 0x06, 1), H(u"SegmentGroupNum", 0x07, 2),
                                      H(u"BusNum", 0x09, 1), H(u"DevFuncNum", 0x0A, 1)};
  PrintFields(View, kFields, Option);
}

// Type 43: a TPM and its characteristics.
VOID ShowTpm(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kFields[] = {X(u"VendorID", 0x04, 4),         H(u"MajorSpecVersion", 0x08, 1),
                                      H(u"MinorSpecVersion", 0x09, 1), H(u"FirmwareVersion1", 0x0A, 4),
                                      H(u"FirmwareVersion2", 0x0E, 4), S(u"Description", 0x12)};
  PrintFields(View, kFields, Option);
  // The characteristics take eight bytes, up to 0x1A, and are left out altogether when the
  // structure ends inside them.
  if (Has(View, 0x13, 8)) {
    const UINT64 Characteristics = Value(View, 0x13, 8);
    constexpr CONST CHAR16 *kBits[] = {u"Reserved bit\r\n",
                                       u"Reserved bit\r\n",
                                       u"TPM Device Characteristics Not Supported\r\n",
                                       u"Family configurable via firmware update\r\n",
                                       u"Family configurable via platform software support\r\n",
                                       u"Family configurable via OEM proprietary mechanism\r\n"};
    ShellPrintAt(-1, -1, u"TPM Device Characteristics: \r\n");
    // Runs over the six named bits only; the limit has to grow together with kBits.
    for (UINTN Bit = 0; Bit < 6; ++Bit) {
      if ((Characteristics >> Bit) & 1) {
        ShellPrintAt(-1, -1, kBits[Bit]);
      }
    }
    ShellPrintAt(-1, -1, u"Bits 6:63 are reserved\r\n");
  }
  // Printed last because it follows the characteristics at 0x1B; it has its own check and does not
  // depend on the block above.
  constexpr SMBIOS_FIELD kOem[] = {H(u"OemDefined", 0x1B, 4)};
  PrintFields(View, kOem, Option);
}

// Type 8: the connectors inside and outside, and the port.
VOID ShowPort(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  // One row per array, because a connector type has to be printed between the designators with a
  // word in front that tells inside from outside.
  constexpr SMBIOS_FIELD kInternal[] = {S(u"InternalReferenceDesignator", 0x04)};
  constexpr SMBIOS_FIELD kExternal[] = {S(u"ExternalReferenceDesignator", 0x06)};
  constexpr SMBIOS_FIELD kPortType[] = {T(kPortTypes, 0x08)};
  PrintFields(View, kInternal, Option);
  if (Has(View, 0x05, 1)) {
    ShellPrintAt(-1, -1, u"Internal ");
    SmbiosDisplayText(kPortConnectorTypes, View.Bytes[0x05], Option);
  }
  PrintFields(View, kExternal, Option);
  if (Has(View, 0x07, 1)) {
    ShellPrintAt(-1, -1, u"External ");
    SmbiosDisplayText(kPortConnectorTypes, View.Bytes[0x07], Option);
  }
  PrintFields(View, kPortType, Option);
}

// Type 10: two bytes per device, as many as the structure holds.
VOID ShowOnboardDevices(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  // The ternary matters for a Length below 4: the difference would be negative and, compared with
  // an unsigned Device, count as a huge number. A Length of 8 gives two devices, and an odd last
  // byte is ignored.
  for (UINTN Device = 0; Device < (View.Length > 4 ? (View.Length - 4) / 2 : 0); ++Device) {
    const UINT8 Type = View.Bytes[0x04 + 2 * Device];
    ShellPrintAt(-1, -1, (Type & 0x80) != 0 ? u"Device Enabled\n" : u"Device Disabled\n");
    SmbiosDisplayText(kOnboardDeviceTypes, UINT8(Type & 0x7F), Option);
    CONST UINT8 *Structure = View.Bytes;
    // The second byte of each pair is a string number, and 0 or a missing string prints as an
    // empty description.
    CONST CHAR8 *Text = SmbiosGetString(&Structure, View.Bytes[0x05 + 2 * Device]);
    ShellPrintAt(-1, -1, u"Description String: ");
    ShellPrintAt(-1, -1, u"%a\n", Text != nullptr ? Text : "");
  }
}

// Type 14: a group's items, three bytes each.
VOID ShowGroup(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kName[] = {S(u"GroupName", 0x04)};
  PrintFields(View, kName, Option);
  // Items start at 0x05, so a Length of 11 holds (11 - 5) / 3 = 2 of them. The division drops an
  // incomplete last item, and the reads inside the loop therefore need no check.
  for (UINTN Item = 0; Item < (View.Length > 5 ? (View.Length - 5) / 3 : 0); ++Item) {
    CONST UINT8 *At = View.Bytes + 0x05 + 3 * Item;
    ShellPrintAt(-1, -1, u"ItemType %d: %d\n", UINT32(Item + 1), UINT32(At[0]));
    ShellPrintAt(-1, -1, u"ItemHandle %d: %d\n", UINT32(Item + 1), UINT32(UnalignedRead16(At + 1)));
  }
}

// Type 22: a battery, with its smart-battery date in the packed form.
VOID ShowBattery(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  // The plain ManufactureDate is a string number, whereas the smart-battery date further on is a
  // packed word with its own output.
  constexpr SMBIOS_FIELD kFields[] = {S(u"Location", 0x04),           S(u"Manufacturer", 0x05),
                                      S(u"ManufactureDate", 0x06),    S(u"SerialNumber", 0x07),
                                      S(u"DeviceName", 0x08),         T(kBatteryChemistries, 0x09),
                                      H(u"DeviceCapacity", 0x0A, 2),  H(u"DesignVoltage", 0x0C, 2),
                                      S(u"SBDSVersionNumber", 0x0E),  H(u"MaximumErrorInBatteryData", 0x0F, 1),
                                      H(u"SBDSSerialNumber", 0x10, 2)};
  PrintFields(View, kFields, Option);
  if (Has(View, 0x12, 2)) {
    const UINT32 Date = UINT32(Value(View, 0x12, 2));
    ShellPrintAt(-1, -1, u"SBDS Manufacture Date: ");
    // The day is in bits 4:0, the month in bits 8:5 and the years since 1980 above them. 0x2C6F
    // gives day 15, month 3 and 1980 + 22, printed as 15/03/2002.
    ShellPrintAt(-1, -1, u"%02d/%02d/%4d\r\n", Date & 0x1F, (Date >> 5) & 0x0F, 1980 + (Date >> 9));
  }
  constexpr SMBIOS_FIELD kRest[] = {S(u"SBDSDeviceChemistry", 0x14), H(u"DesignCapacityMultiplier", 0x15, 1),
                                    H(u"OEMSpecific", 0x16, 4)};
  PrintFields(View, kRest, Option);
}

// Type 30: the connections byte.
VOID ShowRemoteAccess(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kName[] = {S(u"ManufacturerName", 0x04)};
  PrintFields(View, kName, Option);
  if (Has(View, 0x05, 1)) {
    const UINT8 Connections = View.Bytes[0x05];
    ShellPrintAt(-1, -1, u"Connections: ");
    // A value above 3 has a reserved bit set. This is only reported, and the two connection bits
    // are still shown.
    if (Connections > 3) {
      ShellPrintAt(-1, -1, u"Bits 7:2 are reserved bits, must be zero\r\n");
    }
    ShellPrintAt(-1, -1,
                 (Connections & 2) != 0 ? u"Outbound Connection Enabled\r\n" : u"Outbound Connection Disabled\r\n");
    ShellPrintAt(-1, -1,
                 (Connections & 1) != 0 ? u"Inbound Connection Enabled\r\n" : u"Inbound Connection Disabled\r\n");
  }
}

// Type 39: a power supply and its characteristics word.
VOID ShowPowerSupply(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kFields[] = {
      H(u"PowerUnitGroup", 0x04, 1), S(u"Location", 0x05),      S(u"DeviceName", 0x06),
      S(u"Manufacturer", 0x07),      S(u"SerialNumber", 0x08),  S(u"AssetTagNumber", 0x09),
      S(u"ModelPartNumber", 0x0A),   S(u"RevisionLevel", 0x0B), H(u"MaxPowerCapacity", 0x0C, 2)};
  PrintFields(View, kFields, Option);
  if (Has(View, 0x0E, 2)) {
    const UINT32 Characteristics = UINT32(Value(View, 0x0E, 2));
    ShellPrintAt(-1, -1, u"Power Supply Characteristics: \r\n");
    // Bits 15:14 are the only ones above 0x3FFF, so one comparison finds either of them.
    if (Characteristics > 0x3FFF) {
      ShellPrintAt(-1, -1, u"Bits 15:14 are reserved bits, must be zero\r\n");
    }
    constexpr CONST CHAR16 *kTypes[] = {u" Reserved \r\n", u" Other\r\n",   u"Unknown\r\n", u" Linear\r\n",
                                        u" Switching\r\n", u" Battery\r\n", u" UPS\r\n",    u" Converter\r\n"};
    ShellPrintAt(-1, -1, u"Type - ");
    // Type, status and range are cut out of one word. 0x11A2 has type 4, status 3, range 4 and bit
    // 1, so it prints Switching, OK, Auto-switch and present.
    ShellPrintAt(-1, -1, kTypes[(Characteristics >> 10) & 7]);
    constexpr CONST CHAR16 *kStates[] = {
        u" Undefined \r\n", u" Other\r\n",        u"Unknown\r\n",
        u" OK\r\n",         u" Non-critical\r\n", u" Critical, power supply has failed and has been taken off-line\r\n",
        u" Undefined \r\n", u" Undefined \r\n"};
    ShellPrintAt(-1, -1, u" Status - ");
    ShellPrintAt(-1, -1, kStates[(Characteristics >> 7) & 7]);
    constexpr CONST CHAR16 *kRanges[] = {u" Reserved  \r\n",  u" Other\r\n",      u"Unknown\r\n",        u" Manual\r\n",
                                         u" Auto-switch\r\n", u" Wide range\r\n", u" Not applicable\r\n"};
    // Four bits give values up to 15, but kRanges has seven entries, so the index is tested before
    // use and the rest print as reserved.
    const UINT32 Range = (Characteristics >> 3) & 0x0F;
    ShellPrintAt(-1, -1, u"Input Voltage Range Switching - ");
    ShellPrintAt(-1, -1, Range < 7 ? kRanges[Range] : u" Reserved  \r\n");
    ShellPrintAt(-1, -1,
                 (Characteristics & 4) != 0 ? u"Power supply is unplugged from the wall\r\n"
                                            : u"Power supply is plugged from the wall\r\n");
    ShellPrintAt(-1, -1,
                 (Characteristics & 2) != 0 ? u"Power supply is present\r\n" : u"Power supply is not present\r\n");
    ShellPrintAt(-1, -1,
                 (Characteristics & 1) != 0 ? u"Power supply is hot replaceable\r\n"
                                            : u"Power supply is not hot replaceable\r\n");
  }
  // The two probe handles and the cooling device handle lie behind the characteristics word, and a
  // short structure may lack them.
  constexpr SMBIOS_FIELD kProbes[] = {H(u"InputVoltageProbeHandle", 0x10, 2), H(u"CoolingDeviceHandle", 0x12, 2),
                                      H(u"InputCurrentProbeHandle", 0x14, 2)};
  PrintFields(View, kProbes, Option);
}

// Type 40: entries one after the other by their own lengths, each inside the structure.
VOID ShowAdditionalInformation(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kCount[] = {H(u"NumberOfAdditionalInformationEntries", 0x04, 1)};
  PrintFields(View, kCount, Option);
  // The first entry follows the count byte. Since entries differ in length, each start is known
  // only from the one before: lengths 7 and 6 put the second at 0x0C and the end at 0x12.
  UINTN At = 0x05;
  // Has(View, At, 5) covers the fixed part of an entry before its length byte is read, so a count
  // that is too high ends the loop at the structure's end.
  for (UINTN Entry = 0; Has(View, 0x04, 1) && Entry < View.Bytes[0x04] && Has(View, At, 5); ++Entry) {
    CONST UINT8 *Item = View.Bytes + At;
    const UINTN Length = Item[0];
    // An entry shorter than its fixed part, or longer than what is left, ends the list.
    if (Length < 5 || !Has(View, At, Length)) {
      break;
    }
    ShellPrintAt(-1, -1, u"Entry Length: 0x%x\r\n", UINT32(Length));
    ShellPrintAt(-1, -1, u"Referenced Handle: 0x%x\r\n", UINT32(UnalignedRead16(Item + 1)));
    ShellPrintAt(-1, -1, u"Referenced Offset: 0x%x\r\n", UINT32(Item[3]));
    CONST UINT8 *Structure = View.Bytes;
    CONST CHAR8 *Text = SmbiosGetString(&Structure, Item[4]);
    ShellPrintAt(-1, -1, u"String");
    ShellPrintAt(-1, -1, u": %a\n", Text != nullptr ? Text : "");
    // The value is whatever follows the five fixed bytes; an entry of length 7 dumps two bytes.
    // Length is at least 5 here, so the difference cannot wrap.
    ShellPrintAt(-1, -1, u"Dump Value\r\nsize=%d:\r\n", UINT32(Length - 5));
    ShellPrintHexDump(0, 0, Length - 5, Item + 5);
    At += Length;
  }
}

}  // namespace

EFI_STATUS SmbiosShowEventLog(IN CONST UINT8 *Structure, IN UINT8 Length, IN UINT8 Option);

EFI_STATUS SmbiosShowStructure(IN CONST UINT8 *Structure, IN UINT8 Option) {
  // Takes the length byte as it stands, and the header lines below read up to offset 3. The caller
  // therefore has to pass a structure whose formatted part lies inside the table, which a non-zero
  // SmbiosStructureSize shows.
  const STRUCTURE_VIEW View = {Structure, Structure[1]};
  CHAR16 Name[66];
  SmbiosLookupText(kStructureTypes.Rows, kStructureTypes.Count, Structure[0], Name);
  ShellPrintAt(-1, -1, u"Structure Type:");
  PrintToConOut(u"%s", Name);
  ShellPrintAt(-1, -1, u"Format part Len : %d\r\n", UINT32(Structure[1]));
  ShellPrintAt(-1, -1, u"Structure Handle: %d\r\n", UINT32(UnalignedRead16(Structure + 2)));
  // An outline consists of the three header lines above and does not look at the type's fields.
  if (Option == SHOW_OUTLINE) {
    return EFI_SUCCESS;
  }
  // The types listed here need code of their own, for packed bytes, repeated entries or fixed
  // messages. The rest fall to ShowSimple, which works from tables alone.
  switch (Structure[0]) {
    case 0:
      ShowBios(View, Option);
      break;
    case 3:
      ShowChassis(View, Option);
      break;
    case 4:
      ShowProcessor(View, Option);
      break;
    case 7:
      ShowCache(View, Option);
      break;
    case 9:
      ShowSlot(View, Option);
      break;
    case 5:
      ShowMemoryController(View, Option);
      break;
    case 8:
      ShowPort(View, Option);
      break;
    case 10:
      ShowOnboardDevices(View, Option);
      break;
    case 14:
      ShowGroup(View, Option);
      break;
    case 22:
      ShowBattery(View, Option);
      break;
    case 30:
      ShowRemoteAccess(View, Option);
      break;
    case 39:
      ShowPowerSupply(View, Option);
      break;
    case 40:
      ShowAdditionalInformation(View, Option);
      break;
    case 6:
      ShowMemoryModule(View, Option);
      break;
    case 23:
      ShowSystemReset(View, Option);
      break;
    case 24:
      ShowHardwareSecurity(View);
      break;
    case 26:
    case 28:
    case 29:
      ShowProbe(View, Option);
      break;
    case 37:
      ShowMemoryChannel(View, Option);
      break;
    case 41:
      ShowOnboardDevice(View, Option);
      break;
    case 43:
      ShowTpm(View, Option);
      break;
    case 11:
    case 12:
      ShowStrings(View);
      break;
    case 15:
      // The only case that returns its own status, so that EFI_UNSUPPORTED for a log that cannot
      // be read reaches the caller.
      return SmbiosShowEventLog(Structure, Structure[1], Option);
    case 31:
      ShellPrintAt(-1, -1, u"This structure is Type31, reserved by BIS (Boot Integrity Services)\r\n");
      break;
    case 32:
      ShowBootInformation(View);
      break;
    case 126:
      ShellPrintAt(-1, -1, u"Inactive structure --- Needn't interpret it.\r\n");
      break;
    case 127:
      ShellPrintAt(-1, -1, u"This structure indicates the End-of-table!\r\n");
      break;
    default:
      // The types from 0 to 43 are handled in this switch or in ShowSimple. Higher ones, except
      // 126 and 127 above, are reported as undefined, so the limit has to move when a type is
      // added.
      if (Structure[0] >= 44) {
        ShellPrintAt(-1, -1, u"Structure Type undefined!\r\n");
      } else {
        ShowSimple(View, Option);
      }
      break;
  }
  return EFI_SUCCESS;
}
