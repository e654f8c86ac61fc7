// The interpretation of one structure: its type, length and handle, then its fields by the SMBIOS
// specification, gated by the entry point's version and read only inside the structure's formatted part.
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

#include "LibSmbiosView.h"
#include "SmbiosValueTables.h"

namespace {

enum FIELD_KIND : UINT8 { FieldString, FieldDecimal, FieldHex, FieldHex64, FieldDump, FieldText, FieldBits };

// A field of a structure: its kind, name (or the table whose title names it), offset and width, and the
// version from which it exists (0.0: always).
struct SMBIOS_FIELD {
  FIELD_KIND Kind;
  CONST CHAR16 *Name;
  UINT8 Offset;
  UINT8 Width;
  UINT8 Major;
  UINT8 Minor;
  CONST SMBIOS_TEXT_TABLE *Table;
};

#define S(Name, Offset) {FieldString, Name, Offset, 1, 0, 0, nullptr}
#define D(Name, Offset, Width) {FieldDecimal, Name, Offset, Width, 0, 0, nullptr}
#define H(Name, Offset, Width) {FieldHex, Name, Offset, Width, 0, 0, nullptr}
#define L(Name, Offset) {FieldHex64, Name, Offset, 8, 0, 0, nullptr}
#define X(Name, Offset, Width) {FieldDump, Name, Offset, Width, 0, 0, nullptr}
#define T(Table, Offset) {FieldText, nullptr, Offset, 1, 0, 0, &Table}
#define B(Table, Offset, Width) {FieldBits, nullptr, Offset, Width, 0, 0, &Table}
#define FROM(Major, Minor, Row) From(Major, Minor, SMBIOS_FIELD Row)

constexpr SMBIOS_FIELD From(UINT8 Major, UINT8 Minor, SMBIOS_FIELD Field) {
  Field.Major = Major;
  Field.Minor = Minor;
  return Field;
}

struct STRUCTURE_VIEW {
  CONST UINT8 *Bytes;
  UINT8 Length;  // of the formatted part
};

BOOLEAN Has(CONST STRUCTURE_VIEW &View, UINTN Offset, UINTN Width) {
  return Offset + Width <= View.Length;
}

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

BOOLEAN VersionAtLeast(UINT8 Major, UINT8 Minor) {
  return mSmbiosVersionMajor > Major || (mSmbiosVersionMajor == Major && mSmbiosVersionMinor >= Minor);
}

VOID PrintString(CONST STRUCTURE_VIEW &View, CONST CHAR16 *Name, UINT8 StringNumber) {
  CONST UINT8 *Structure = View.Bytes;
  CONST CHAR8 *Text = SmbiosGetString(&Structure, StringNumber);
  ShellPrintAt(-1, -1, u"%s", Name);
  ShellPrintAt(-1, -1, u": %a\n", Text != nullptr ? Text : "");
}

VOID PrintField(CONST STRUCTURE_VIEW &View, const SMBIOS_FIELD &Field, UINT8 Option) {
  if (!VersionAtLeast(Field.Major, Field.Minor) || !Has(View, Field.Offset, Field.Width)) {
    return;
  }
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

template <UINTN N>
VOID PrintFields(CONST STRUCTURE_VIEW &View, const SMBIOS_FIELD (&Fields)[N], UINT8 Option) {
  for (const SMBIOS_FIELD &Field : Fields) {
    PrintField(View, Field, Option);
  }
}

// Type 0.
VOID ShowBios(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kFields[] = {S(u"Vendor", 0x04), S(u"BiosVersion", 0x05), H(u"BiosSegment", 0x06, 2),
                                      S(u"BiosReleaseDate", 0x08)};
  PrintFields(View, kFields, Option);
  if (Has(View, 0x09, 1)) {
    ShellPrintAt(-1, -1, u"BiosSize:  %d KB\r\n", (UINT32(View.Bytes[0x09]) + 1) * 64);
  }
  if (Has(View, 0x0A, 8)) {
    constexpr CONST CHAR16 *kCharacteristics[] = {
        u"Reserved bit\r\n", u"Reserved bit\r\n", u"Unknown bit\r\n", u"BIOS Characteristics Not Supported\r\n",
        u"ISA is supported\r\n", u"MCA is supported\r\n", u"EISA is supported\r\n", u"PCI is supported\r\n",
        u"PC Card (PCMCIA) is supported\r\n", u"Plug and Play is supported\r\n", u"APM is supported\r\n",
        u"BIOS is Upgradeable (Flash)\r\n", u"BIOS shadowing is allowed\r\n", u"VL-VESA is supported\r\n",
        u"ESCD support is available\r\n", u"Boot from CD is supported\r\n", u"Selectable Boot is supported\r\n",
        u"BIOS ROM is socketed\r\n", u"Boot From PC Card (PCMCIA) is supported\r\n", u"EDD specification is supported\r\n",
        u"Int 13h - Japanese Floppy for NEC 9800 1.2mb (3.5, 1k Bytes/Sector, 360 RPM) is supported\r\n",
        u"Int 13h - Japanese Floppy for Toshiba 1.2mb (3.5, 360 RPM) is supported\r\n",
        u"Int 13h - 5.25 / 360 KB Floppy Services are supported\r\n",
        u"Int 13h - 5.25 /1.2MB Floppy Services are supported\r\n",
        u"Int 13h - 3.5 / 720 KB Floppy Services are supported\r\n",
        u"Int 13h - 3.5 / 2.88 MB Floppy Services are supported\r\n", u"Int 5h, Print Screen Service is supported\r\n",
        u"Int 9h, 8042 Keyboard services are supported\r\n", u"Int 14h, Serial Services are supported\r\n",
        u"Int 17h, printer services are supported\r\n", u"Int 10h, CGA/Mono Video Services are supported\r\n",
        u"NEC PC-98\r\n"};
    const UINT64 Characteristics = Value(View, 0x0A, 8);
    ShellPrintAt(-1, -1, u"BIOS Characteristics: \r\n");
    for (UINTN Bit = 0; Bit < sizeof(kCharacteristics) / sizeof(kCharacteristics[0]); ++Bit) {
      if ((Characteristics >> Bit) & 1) {
        ShellPrintAt(-1, -1, kCharacteristics[Bit]);
      }
    }
    ShellPrintAt(-1, -1, u" Bits 32:47 are reserved for BIOS Vendor\r\n");
    ShellPrintAt(-1, -1, u" Bits 48:64 are reserved for System Vendor\r\n");
  }
  if (View.Length > 0x12) {
    constexpr CONST CHAR16 *kByte1[] = {
        u"ACPI supported\r\n", u"USB Legacy is supported\r\n", u"AGP is supported\r\n", u"I2O boot is supported\r\n",
        u"LS-120 boot is supported\r\n", u"ATAPI ZIP Drive boot is supported\r\n", u"1394 boot is supported\r\n",
        u"Smart battery supported\r\n"};
    ShellPrintAt(-1, -1, u"BIOS Characteristics Extension Byte1:\r\n");
    for (UINTN Bit = 0; Bit < 8; ++Bit) {
      if ((View.Bytes[0x12] >> Bit) & 1) {
        ShellPrintAt(-1, -1, kByte1[Bit]);
      }
    }
  }
  if (View.Length > 0x13) {
    constexpr CONST CHAR16 *kByte2[] = {u"BIOS Boot Specification supported\r\n",
                                        u"Function key-initiated Network Service boot supported\r\n",
                                        u"Enable Targeted Content Distribution\r\n", u"UEFI Specification is supported\r\n",
                                        u"The SMBIOS table describes a virtual machine\r\n"};
    const UINTN Known = VersionAtLeast(2, 7) ? 5 : VersionAtLeast(2, 4) ? 3 : 2;
    ShellPrintAt(-1, -1, u"BIOS Characteristics Extension Byte2:\r\n");
    for (UINTN Bit = 0; Bit < Known; ++Bit) {
      if ((View.Bytes[0x13] >> Bit) & 1) {
        ShellPrintAt(-1, -1, kByte2[Bit]);
      }
    }
    ShellPrintAt(-1, -1, u" Bits %d:7 are reserved for future assignment\r\n", UINT32(Known));
  }
  constexpr SMBIOS_FIELD kReleases[] = {
      FROM(2, 4, D(u"SystemBiosMajorRelease", 0x14, 1)), FROM(2, 4, D(u"SystemBiosMinorRelease", 0x15, 1)),
      FROM(2, 4, D(u"EmbeddedControllerFirmwareMajorRelease", 0x16, 1)),
      FROM(2, 4, D(u"EmbeddedControllerFirmwareMinorRelease", 0x17, 1))};
  PrintFields(View, kReleases, Option);
  if (VersionAtLeast(3, 1) && Has(View, 0x18, 2)) {
    const UINT32 Extended = UINT32(Value(View, 0x18, 2));
    ShellPrintAt(-1, -1, u"ExtendedBiosSize:  %d %s\r\n", Extended & 0x3FFF, (Extended >> 14) == 0 ? u"MB" : u"GB");
  }
}

// Type 3's SKU string lies behind its contained elements.
VOID ShowChassis(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kFields[] = {
      S(u"Manufacturer", 0x04), D(u"Type", 0x05, 1), T(kChassisTypes, 0x05), S(u"Version", 0x06),
      S(u"SerialNumber", 0x07), S(u"AssetTag", 0x08)};
  PrintFields(View, kFields, Option);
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
    const UINTN Sku = 0x15 + UINTN(View.Bytes[0x13]) * View.Bytes[0x14];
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
    const BOOLEAN Second = VersionAtLeast(2, 6) && View.Length > 0x28 && View.Bytes[0x06] == 0xFE;
    PrintToConOut(u"%s", SmbiosProcessorFamily(Second ? UINT16(Value(View, 0x28, 2)) : View.Bytes[0x06]));
  }
  constexpr SMBIOS_FIELD kIdentity[] = {S(u"ProcessorManufacture", 0x07), X(u"ProcessorId", 0x08, 8),
                                        S(u"ProcessorVersion", 0x10)};
  PrintFields(View, kIdentity, Option);
  if (Has(View, 0x11, 1)) {
    const UINT8 Voltage = View.Bytes[0x11];
    ShellPrintAt(-1, -1, u"Processor Information -  Voltage:\r\n");
    if ((Voltage & 0x80) != 0) {
      ShellPrintAt(-1, -1, u"Processor current voltage = (%d/10)V\r\n", UINT32(Voltage - 128));
    } else {
      constexpr CONST CHAR16 *kSupported[] = {u" 5V is supported\r\n", u" 3.3V is supported\r\n",
                                              u" 2.9V is supported\r\n"};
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
    constexpr UINT8 kReserved[] = {7, 5, 4, 3};
    for (UINT8 Bit : kReserved) {
      if ((Status >> Bit) & 1) {
        ShellPrintAt(-1, -1, u"Error, reserved BIT %d must be zero\r\n", UINT32(Bit));
        break;
      }
    }
    ShellPrintAt(-1, -1, (Status & 0x40) != 0 ? u"CPU Socket Populated\r\n" : u"CPU Socket Unpopulated Bits\r\n");
    constexpr CONST CHAR16 *kStates[] = {u"Unknown\r\n", u"CPU Enabled\r\n", u"CPU Disabled by User via BIOS Setup\r\n",
                                         u"CPU Disabled By BIOS (POST Error)\r\n",
                                         u"CPU is Idle, waiting to be enabled\r\n", u"Reserved\r\n", u"Reserved\r\n",
                                         u"Others\r\n"};
    ShellPrintAt(-1, -1, kStates[Status & 7]);
  }
  constexpr SMBIOS_FIELD kRest[] = {
      T(kProcessorUpgrades, 0x19), H(u"L1CacheHandle", 0x1A, 2), H(u"L2CacheHandle", 0x1C, 2),
      H(u"L3CacheHandle", 0x1E, 2), FROM(2, 3, S(u"SerialNumber", 0x20)), FROM(2, 3, S(u"AssetTag", 0x21)),
      FROM(2, 3, S(u"PartNumber", 0x22)), FROM(2, 5, D(u"CoreCount", 0x23, 1)),
      FROM(2, 5, D(u"EnabledCoreCount", 0x24, 1)), FROM(2, 5, D(u"ThreadCount", 0x25, 1)),
      FROM(2, 5, B(kProcessorCharacteristics, 0x26, 2)), FROM(3, 0, D(u"CoreCount2", 0x2A, 2)),
      FROM(3, 0, D(u"EnabledCoreCount2", 0x2C, 2)), FROM(3, 0, D(u"ThreadCount2", 0x2E, 2))};
  PrintFields(View, kRest, Option);
}

// Type 7: the configuration word's fields.
VOID ShowCache(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kName[] = {S(u"SocketDesignation", 0x04)};
  PrintFields(View, kName, Option);
  if (Has(View, 0x05, 2)) {
    const UINT32 Configuration = UINT32(Value(View, 0x05, 2));
    ShellPrintAt(-1, -1, u"Cache Configuration:\r\n");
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
    ShellPrintAt(-1, -1, kModes[(Configuration >> 8) & 3]);
    ShellPrintAt(-1, -1, (Configuration & 0x80) != 0 ? u"Enabled " : u"Disabled\r\n");
    ShellPrintAt(-1, -1, kLocations[(Configuration >> 5) & 3]);
    ShellPrintAt(-1, -1, (Configuration & 0x08) != 0 ? u"Socketed\r\n" : u"Not Socketed\r\n");
    ShellPrintAt(-1, -1, u"Level %d\r\n", (Configuration & 7) + 1);
  }
  constexpr SMBIOS_FIELD kFields[] = {
      H(u"MaximumCacheSize", 0x07, 2), H(u"InstalledSize", 0x09, 2), H(u"SupportedSRAMType", 0x0B, 2),
      H(u"CurrentSRAMType", 0x0D, 2), B(kCacheSramTypes, 0x0D, 1), H(u"CacheSpeed", 0x0F, 1),
      T(kCacheErrorCorrection, 0x10), T(kSystemCacheTypes, 0x11), T(kCacheAssociativity, 0x12),
      FROM(3, 1, H(u"MaximumCacheSize2", 0x13, 4)), FROM(3, 1, H(u"InstalledSize2", 0x17, 4))};
  PrintFields(View, kFields, Option);
}

// Type 9: what the slot id means depends on the slot's type.
VOID ShowSlot(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kFields[] = {S(u"SlotDesignation", 0x04), T(kSlotTypes, 0x05), T(kSlotDataBusWidths, 0x06),
                                      T(kSlotUsages, 0x07), T(kSlotLengths, 0x08)};
  PrintFields(View, kFields, Option);
  if (Has(View, 0x09, 2)) {
    const UINT8 Type = View.Bytes[0x05];
    const UINT32 Id = UINT32(Value(View, 0x09, 2));
    SmbiosDisplayText(kSlotTypes, Type, Option);
    ShellPrintAt(-1, -1, u" Slot Id:");
    if (Type == 0x04 || Type == 0x05) {
      ShellPrintAt(-1, -1, Type == 0x04 ? u" the logical Micro Channel slot number is:" : u" the logical EISA slot number is:");
      if (Id >= 1 && Id <= 15) {
        ShellPrintAt(-1, -1, u" %d\r\n", Id);
      } else {
        ShellPrintAt(-1, -1, u" error, not 1-15.\r\n");
      }
    } else if (Type == 0x07) {
      ShellPrintAt(-1, -1, u" Identifies the Adapter Number is: %d\r\n", Id);
    } else if (Type == 0x06 || (Type >= 0x0E && Type <= 0x12) || (Type >= 0xA5 && Type <= 0xB6)) {
      ShellPrintAt(-1, -1, u" the value present in the Slot Number field of the PCI Interrupt Routing table entry "
                           u"that is associated with this slot is: %d\r\n", Id);
    } else {
      ShellPrintAt(-1, -1, u" undefined Slot Id\r\n");
    }
  }
  constexpr SMBIOS_FIELD kRest[] = {B(kSlotCharacteristics1, 0x0B, 1), B(kSlotCharacteristics2, 0x0C, 1),
                                    FROM(2, 6, H(u"SegmentGroupNum", 0x0D, 2)), FROM(2, 6, H(u"BusNum", 0x0F, 1)),
                                    FROM(2, 6, H(u"DevFuncNum", 0x10, 1))};
  PrintFields(View, kRest, Option);
}

// Types 11 and 12: a count of strings, listed one per line.
VOID ShowStrings(CONST STRUCTURE_VIEW &View) {
  if (!Has(View, 0x04, 1)) {
    return;
  }
  ShellPrintAt(-1, -1, u"StringCount: %d\n", UINT32(View.Bytes[0x04]));
  for (UINT8 Number = 1; Number <= View.Bytes[0x04] && Number != 0; ++Number) {
    CONST UINT8 *Structure = View.Bytes;
    CONST CHAR8 *Text = SmbiosGetString(&Structure, Number);
    ShellPrintAt(-1, -1, u"%a\r\n", Text != nullptr ? Text : "");
  }
}

VOID ShowSimple(CONST STRUCTURE_VIEW &View, UINT8 Option) {
  constexpr SMBIOS_FIELD kSystem[] = {S(u"Manufacturer", 0x04), S(u"ProductName", 0x05), S(u"Version", 0x06),
                                      S(u"SerialNumber", 0x07), X(u"Uuid", 0x08, 16), T(kSystemWakeupTypes, 0x18),
                                      FROM(2, 4, S(u"SKUNumber", 0x19)), FROM(2, 4, S(u"Family", 0x1A))};
  constexpr SMBIOS_FIELD kBoard[] = {S(u"Manufacturer", 0x04), S(u"ProductName", 0x05), S(u"Version", 0x06),
                                     S(u"SerialNumber", 0x07), S(u"AssetTag", 0x08), B(kBaseboardFeatureFlags, 0x09, 1),
                                     S(u"LocationInChassis", 0x0A), H(u"ChassisHandle", 0x0B, 2), T(kBoardTypes, 0x0D)};
  constexpr SMBIOS_FIELD kArray[] = {T(kMemoryArrayLocations, 0x04), T(kMemoryArrayUses, 0x05),
                                     T(kMemoryArrayErrorCorrection, 0x06), H(u"MaximumCapacity", 0x07, 4),
                                     H(u"MemoryErrorInformationHandle", 0x0B, 2), H(u"NumberOfMemoryDevices", 0x0D, 2),
                                     FROM(2, 7, L(u"ExtendedMaximumCapacity", 0x0F))};
  constexpr SMBIOS_FIELD kDevice[] = {
      H(u"MemoryArrayHandle", 0x04, 2), H(u"MemoryErrorInformationHandle", 0x06, 2), D(u"TotalWidth", 0x08, 2),
      D(u"DataWidth", 0x0A, 2), D(u"Size", 0x0C, 2), T(kMemoryFormFactors, 0x0E), H(u"DeviceSet", 0x0F, 1),
      S(u"DeviceLocator", 0x10), S(u"BankLocator", 0x11), T(kMemoryDeviceTypes, 0x12), B(kMemoryTypeDetails, 0x13, 2),
      H(u"Speed", 0x15, 2), S(u"Manufacturer", 0x17), S(u"SerialNumber", 0x18), S(u"AssetTag", 0x19),
      S(u"PartNumber", 0x1A), FROM(2, 6, H(u"Attributes", 0x1B, 1)), FROM(2, 7, D(u"ExtendedSize", 0x1C, 4)),
      FROM(2, 7, D(u"ConfiguredMemoryClockSpeed", 0x20, 2)), FROM(2, 8, D(u"MinimumVoltage", 0x22, 2)),
      FROM(2, 8, D(u"MaximumVoltage", 0x24, 2)), FROM(2, 8, D(u"ConfiguredVoltage", 0x26, 2))};
  constexpr SMBIOS_FIELD kArrayMapped[] = {H(u"StartingAddress", 0x04, 4), H(u"EndingAddress", 0x08, 4),
                                           H(u"MemoryArrayHandle", 0x0C, 2), H(u"PartitionWidth", 0x0E, 1),
                                           FROM(2, 7, L(u"ExtendedStartingAddress", 0x0F)),
                                           FROM(2, 7, L(u"ExtendedEndingAddress", 0x17))};
  constexpr SMBIOS_FIELD kDeviceMapped[] = {
      H(u"StartingAddress", 0x04, 4), H(u"EndingAddress", 0x08, 4), H(u"MemoryDeviceHandle", 0x0C, 2),
      H(u"MemoryArrayMappedAddressHandle", 0x0E, 2), H(u"PartitionRowPosition", 0x10, 1),
      H(u"InterleavePosition", 0x11, 1), H(u"InterleavedDataDepth", 0x12, 1),
      FROM(2, 7, L(u"ExtendedStartingAddress", 0x13)), FROM(2, 7, L(u"ExtendedEndingAddress", 0x1B))};
  switch (View.Bytes[0]) {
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
  PrintFields(View, kReserved, SHOW_DETAIL);
  if (!Has(View, 0x0A, 1)) {
    return;
  }
  constexpr CONST CHAR16 *kStatus[] = {
      u" No errors detected", u" No bootable media", u" Normal operating system failed to load. ",
      u" Firmware-detected hardware failure, including \"unknown\" failure types. ",
      u" Operating system-detected hardware failure. ", u" User-requested boot, usually through a keystroke",
      u" System security violation", u" Previously-requested image. ",
      u" A system watchdog timer expired, causing the system to reboot."};
  const UINT8 Status = View.Bytes[0x0A];
  ShellPrintAt(-1, -1, u"System Boot Status: ");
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

}  // namespace

EFI_STATUS SmbiosShowEventLog(IN CONST UINT8 *Structure, IN UINT8 Length, IN UINT8 Option);

EFI_STATUS SmbiosShowStructure(IN CONST UINT8 *Structure, IN UINT8 Option) {
  const STRUCTURE_VIEW View = {Structure, Structure[1]};
  CHAR16 Name[66];
  SmbiosLookupText(kStructureTypes.Rows, kStructureTypes.Count, Structure[0], Name);
  ShellPrintAt(-1, -1, u"Structure Type:");
  PrintToConOut(u"%s", Name);
  ShellPrintAt(-1, -1, u"Format part Len : %d\r\n", UINT32(Structure[1]));
  ShellPrintAt(-1, -1, u"Structure Handle: %d\r\n", UINT32(UnalignedRead16(Structure + 2)));
  if (Option == SHOW_OUTLINE) {
    return EFI_SUCCESS;
  }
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
    case 11:
    case 12:
      ShowStrings(View);
      break;
    case 15:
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
      if (Structure[0] >= 44) {
        ShellPrintAt(-1, -1, u"Structure Type undefined!\r\n");
      } else {
        ShowSimple(View, Option);
      }
      break;
  }
  return EFI_SUCCESS;
}
