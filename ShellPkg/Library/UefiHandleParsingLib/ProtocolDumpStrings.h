// The texts the protocol dumps are made of, in the handle-parsing string package after the names (internal to the
// library). "%%H" and "%%N" leave the colour escapes in the formatted text.
#pragma once

#include <Library/HiiPackageBuilder/StringPackage.h>

// Gives each dump text an id and pairs it with its wording, so the dump functions name a text by
// id and fill it through DumpText, DumpFormat or DumpAppend. Ids count up by one from
// STR_DUMP_FIRST, and kDumpStrings lists one entry per id in the same order. Formats are filled
// through variadic calls that the compiler does not check against these texts, so a changed
// specifier needs the matching change in the dump that uses it.
enum : EFI_STRING_ID {
  // Ids follow by position: STR_BLOCK_INFO is 0x400, STR_BLOCK_REMOVABLE 0x401 and STR_PCI_IO_INFO
  // 0x414. An id added in the middle shifts the later ones, which is harmless to code that uses
  // the names.
  STR_DUMP_FIRST = 0x400,
  // Takes the removable and presence words first, then the four numbers, then the partition,
  // access and cache words.
  STR_BLOCK_INFO = STR_DUMP_FIRST,
  STR_BLOCK_REMOVABLE,
  STR_BLOCK_FIXED,
  STR_BLOCK_PRESENT,
  STR_BLOCK_NOT_PRESENT,
  STR_BLOCK_PARTITION,
  STR_BLOCK_RAW,
  STR_BLOCK_READ_ONLY,
  STR_BLOCK_READ_WRITE,
  STR_BLOCK_CACHED,
  STR_BLOCK_NOT_CACHED,
  // The three kinds are chosen through an array in PartitionInfoProtocolDump that is indexed by
  // partition type, so that array, not the order here, ties a type to its text.
  STR_PARTITION_OTHER,
  STR_PARTITION_MBR,
  STR_PARTITION_GPT,
  STR_PARTITION_SYSTEM,
  STR_PARTITION_NOT_SYSTEM,
  STR_PARTITION_LINES,
  STR_SPEC_VERSION,
  STR_LOADED_IMAGE_NAME,
  STR_LOADED_IMAGE_INFO,
  STR_PCI_IO_INFO,
  STR_PCI_IO_BYTE,
  // Opens a row of the header dump with a line break and indent; the other fifteen bytes of the
  // row use STR_PCI_IO_BYTE, which adds no separator.
  STR_PCI_IO_ROW_BYTE,
  STR_ROOT_BRIDGE_SHORT,
  STR_ROOT_BRIDGE_PLACE,
  STR_ROOT_BRIDGE_ATTRIBUTES,
  // Ends without a line break because every STR_ROOT_BRIDGE_RANGE line begins with one.
  STR_ROOT_BRIDGE_RESOURCES,
  STR_ROOT_BRIDGE_MEMORY,
  STR_ROOT_BRIDGE_IO,
  STR_ROOT_BRIDGE_BUS,
  STR_ROOT_BRIDGE_RANGE,
  STR_GRAPHICS_SHORT,
  STR_GRAPHICS_INFO,
  STR_GRAPHICS_RGBR8,
  STR_GRAPHICS_BGRR8,
  STR_GRAPHICS_BIT_MASK,
  STR_GRAPHICS_BLT_ONLY,
  STR_GRAPHICS_FORMAT_MAX,
  // Like the root bridge heading, it leaves the line break to the STR_GRAPHICS_MODE entries that
  // follow.
  STR_GRAPHICS_MODES,
  STR_GRAPHICS_MODE,
  STR_USB_INTERFACE,
  STR_DEBUG_ISA,
  STR_DEBUG_UNKNOWN,
};

// A doubled percent sign survives formatting as a single one: "MId:%%H%x%%N" filled with 5 becomes
// "MId:%H5%N", and the colour escapes remain for whoever prints the text.
inline constexpr HiiBuild::StringEntry kDumpStrings[] = {
    {STR_BLOCK_INFO, u"  %s%sMId:%%H%x%%N bsize %%H%x%%N, lblock %lx (%,ld), %s %s %s"},
    {STR_BLOCK_REMOVABLE, u"Removable "},
    {STR_BLOCK_FIXED, u"Fixed "},
    {STR_BLOCK_PRESENT, u""},
    {STR_BLOCK_NOT_PRESENT, u"not-present "},
    {STR_BLOCK_PARTITION, u"partition"},
    {STR_BLOCK_RAW, u"raw"},
    {STR_BLOCK_READ_ONLY, u"ro"},
    {STR_BLOCK_READ_WRITE, u"rw"},
    {STR_BLOCK_CACHED, u"cached"},
    {STR_BLOCK_NOT_CACHED, u"!cached"},
    {STR_PARTITION_OTHER, u"  Partition Type       : Other"},
    {STR_PARTITION_MBR, u"  Partition Type       : MBR"},
    {STR_PARTITION_GPT, u"  Partition Type       : GPT"},
    {STR_PARTITION_SYSTEM, u"  EFI System Partition : Yes"},
    {STR_PARTITION_NOT_SYSTEM, u"  EFI System Partition : No"},
    {STR_PARTITION_LINES, u"%s\r\n%s"},
    {STR_SPEC_VERSION, u"0x%08x"},
    {STR_LOADED_IMAGE_NAME, u"  Name..........: %%H%s%%N\r\n"},
    {STR_LOADED_IMAGE_INFO,
     u"  Revision......: %%H0x%08x%%N\r\n  ParentHandle..: %%H%x%%N\r\n  SystemTable...: %%H%x%%N\r\n"
     u"  DeviceHandle..: %%H%x%%N\r\n  FilePath......: %%H%s%%N\r\n  PdbFileName...: %%H%a%%N\r\n"
     u"  OptionsSize...: %%H%x%%N\r\n  LoadOptions...: %%H%x%%N\r\n  ImageBase.....: %%H%x%%N\r\n"
     u"  ImageSize.....: %%H%Lx%%N\r\n  CodeType......: %%H%s%%N\r\n  DataType......: %%H%s%%N\r\n"
     u"  Unload........: %%H%x%%N"},
    {STR_PCI_IO_INFO,
     u"  Segment #.....: %02x\r\n  Bus #.........: %02x\r\n  Device #......: %02x\r\n"
     u"  Function #....: %02x\r\n  ROM Size......: %lx\r\n  ROM Location..: %08x\r\n"
     u"  Vendor ID.....: %04x\r\n  Device ID.....: %04x\r\n  Class Code....: %02x %02x %02x\r\n"
     u"  Configuration Header :"},
    {STR_PCI_IO_BYTE, u"%02x"},
    {STR_PCI_IO_ROW_BYTE, u"\r\n       %02x"},
    {STR_ROOT_BRIDGE_SHORT, u"PciRootBridgeIo"},
    {STR_ROOT_BRIDGE_PLACE, u"  ParentHandle..: %%H%x%%N\r\n  Segment #.....: %%H%x%%N\r\n"},
    {STR_ROOT_BRIDGE_ATTRIBUTES, u"  Attributes....: %%H%x%%N\r\n  Supports......: %%H%x%%N\r\n"},
    {STR_ROOT_BRIDGE_RESOURCES,
     u"   Type  Flag  Base              Limit             Gran\r\n   ====  ====  ================  ================  "
     u"===="},
    {STR_ROOT_BRIDGE_MEMORY, u"   MEM : "},
    {STR_ROOT_BRIDGE_IO, u"   IO  : "},
    {STR_ROOT_BRIDGE_BUS, u"   BUS : "},
    {STR_ROOT_BRIDGE_RANGE, u"\r\n%s%%H%02x    %016lx  %016lx  %02x%%N"},
    {STR_GRAPHICS_SHORT, u"GraphicsOutput"},
    {STR_GRAPHICS_INFO,
     u"  Max Mode..............: %%H0x%08x%%N\r\n  Current Mode..........: %%H0x%08x%%N\r\n"
     u"  Frame Buffer Base.....: %%H0x%L016x%%N\r\n  Frame Buffer Size.....: %%H0x%L016x%%N\r\n"
     u"  Mode Info Size........: %%H0x%L016x%%N\r\n  Information\r\n    Version.............: %%H0x%08x%%N\r\n"
     u"    HorizontalResolution: %%H%d%%N\r\n    VerticalResolution..: %%H%d%%N\r\n"
     u"    Pixel Format........: %%H%s%%N\r\n    Pixels / Scan Line..: %%H%d%%N\r\n    Pixel Info\r\n"
     u"      RedMask...........: %%H0x%08x%%N\r\n      GreenMask.........: %%H0x%08x%%N\r\n"
     u"      BlueMask..........: %%H0x%08x%%N\r\n"},
    {STR_GRAPHICS_RGBR8, u"PixelRedGreenBlueReserved8BitPerColor"},
    {STR_GRAPHICS_BGRR8, u"PixelBlueGreenRedReserved8BitPerColor"},
    {STR_GRAPHICS_BIT_MASK, u"PixelBitMask"},
    {STR_GRAPHICS_BLT_ONLY, u"PixelBltOnly"},
    {STR_GRAPHICS_FORMAT_MAX, u"PixelFormatMax"},
    {STR_GRAPHICS_MODES, u"  Supported Resolution List"},
    {STR_GRAPHICS_MODE,
     u"\r\n    Resolution[%%H%d%%N]:\r\n      Horizontal........: %%H%d%%N\r\n      Vertical..........: %%H%d%%N"},
    {STR_USB_INTERFACE,
     u"  Interface Number #.....: %02x\r\n  Interface Class #......: %02x\r\n  Interface Subclass #...: %02x\r\n"
     u"  Interface Protocol #...: %02x"},
    {STR_DEBUG_ISA, u"  Isa = %s"},
    {STR_DEBUG_UNKNOWN, u"  Unknown (%%H%s%%N)"},
};
// Taken from the array itself, so a new entry is counted without a second edit.
inline constexpr UINTN kDumpStringCount = sizeof(kDumpStrings) / sizeof(kDumpStrings[0]);
