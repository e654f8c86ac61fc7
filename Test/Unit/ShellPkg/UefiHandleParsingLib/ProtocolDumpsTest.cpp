// What the protocol name table shows of a protocol instance: device paths short (their last 28 characters once
// longer than 30) and long.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/DebugSupport.h>
#include <Protocol/DriverSupportedEfiVersion.h>
#include <Protocol/FirmwareVolume2.h>
#include <Protocol/GraphicsOutput.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/PartitionInfo.h>
#include <Protocol/PciIo.h>
#include <Protocol/PciRootBridgeIo.h>
#include <Protocol/UsbIo.h>

#include "DeviceHandles.h"
#include "HandleParsingFixture.h"
#include "PoolString.h"

namespace {

using ProtocolDumpsTest = HandleParsingFixture;

// Checks the text shown for a protocol instance, in a short and a long form, for device paths,
// block devices, partitions, loaded images, PCI functions, root bridges, displays, USB interfaces
// and debug support. Most tests fill a protocol structure by hand, install it on a handle and
// compare the dump with the exact text. The structure stays in place while its fields are changed
// between cases, so each dump must read it afresh. Where a dump calls into the protocol, a lambda
// without captures answers, and what it shares with the test is static.
TEST_F(ProtocolDumpsTest, DevicePathsShortAndLong) {
  DeviceHandles Devices;
  constexpr char16_t kThirty[] = u"PciRoot(0x123456)/Pci(0x1,0x0)";
  constexpr char16_t kThirtyOne[] = u"PciRoot(0x1234567)/Pci(0x1,0x0)";
  // The array size includes the closing zero, hence the minus 1. The two paths must sit exactly on
  // either side of the limit of 30.
  static_assert(sizeof(kThirty) / sizeof(char16_t) - 1 == 30 && sizeof(kThirtyOne) / sizeof(char16_t) - 1 == 31);
  EFI_HANDLE Thirty = Devices.BlockDevice(kThirty);
  EFI_HANDLE ThirtyOne = Devices.BlockDevice(kThirtyOne);
  // The 31-character path loses its first three characters, "Pci", and gets two dots in their
  // place, which makes 30 again. The long form keeps the whole path and indents it by two spaces.
  const std::vector<std::tuple<EFI_HANDLE, BOOLEAN, std::u16string>> Cases = {
      {Thirty, FALSE, kThirty},
      {ThirtyOne, FALSE, u"..Root(0x1234567)/Pci(0x1,0x0)"},
      {ThirtyOne, TRUE, std::u16string(u"  ") + kThirtyOne},
  };
  for (const auto &[Handle, Verbose, Text] : Cases) {
    EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Handle, &gEfiDevicePathProtocolGuid, Verbose)), Text);
  }

  // An image's device path has its own row; a row without a dump, or a handle without the protocol, shows nothing.
  ASSERT_EQ(gBS->InstallProtocolInterface(&Thirty, &gEfiLoadedImageDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                                          Devices.Path(kThirtyOne)),
            EFI_SUCCESS);
  // This handle's ordinary device path is the 30-character one, so the longer text shows that the
  // dump read the interface of the GUID it was asked for.
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Thirty, &gEfiLoadedImageDevicePathProtocolGuid, TRUE)),
            std::u16string(u"  ") + kThirtyOne);
  // ThirtyOne never received the image path protocol.
  EXPECT_EQ(HandleParsingDumpProtocol(ThirtyOne, &gEfiLoadedImageDevicePathProtocolGuid, TRUE), nullptr);
  EXPECT_EQ(HandleParsingDumpProtocol(Thirty, &gEfiBlockIoProtocolGuid, TRUE), nullptr);
}

// A block device shows its media in the long form only, its size in bytes with thousands separators; the driver
// is first asked to read nothing.
TEST_F(ProtocolDumpsTest, BlockDeviceMedia) {
  // Static because ReadBlocks is a plain function pointer, and a lambda that captured a local
  // could not be converted to one.
  static UINTN Reads = 0;
  EFI_BLOCK_IO_MEDIA Media = {};
  Media.MediaId = 0x2A;
  Media.BlockSize = 512;
  // This is the number of the last block, not a count: 0x3FF + 1 = 1024 blocks of 512 bytes give
  // the 524,288 shown.
  Media.LastBlock = 0x3FF;
  Media.MediaPresent = TRUE;
  EFI_BLOCK_IO_PROTOCOL BlockIo = {};
  BlockIo.Media = &Media;
  BlockIo.ReadBlocks = [](EFI_BLOCK_IO_PROTOCOL *, UINT32, EFI_LBA, UINTN Size, VOID *Buffer) {
    // A read of no bytes into no buffer adds 1 and any other read adds 100, so a wrong read cannot
    // be hidden in the total.
    Reads += Size == 0 && Buffer == nullptr ? 1 : 100;
    return EFI_SUCCESS;
  };
  EFI_HANDLE Disk = WithProtocol(&gEfiBlockIoProtocolGuid, &BlockIo);
  EXPECT_EQ(HandleParsingDumpProtocol(Disk, &gEfiBlockIoProtocolGuid, FALSE), nullptr);
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Disk, &gEfiBlockIoProtocolGuid, TRUE)),
            u"  Fixed MId:%H2A%N bsize %H200%N, lblock 3FF (524,288), raw rw !cached");
  // Each flag is turned to its other value, so every word that depends on one changes: Fixed to
  // Removable, raw to partition, rw to ro and !cached to cached. The missing medium adds
  // not-present.
  Media.RemovableMedia = TRUE;
  Media.LogicalPartition = TRUE;
  Media.ReadOnly = TRUE;
  Media.WriteCaching = TRUE;
  Media.MediaPresent = FALSE;
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Disk, &gEfiBlockIoProtocolGuid, TRUE)),
            u"  Removable not-present MId:%H2A%N bsize %H200%N, lblock 3FF (524,288), partition ro cached");
  // One empty read for each of the two long dumps. The short dump before them must not have
  // touched the device.
  EXPECT_EQ(Reads, 2u);
}

TEST_F(ProtocolDumpsTest, PartitionKindsAndSpecVersion) {
  EFI_PARTITION_INFO_PROTOCOL Partition = {};
  EFI_HANDLE PartitionHandle = WithProtocol(&gEfiPartitionInfoProtocolGuid, &Partition);
  // Only a System value of 1 counts as yes; the 2 in the third row is shown as No. Type 3 is none
  // of the three known kinds, and then nothing is shown, not even the system partition line.
  const std::vector<std::tuple<UINT32, UINT8, std::u16string>> Cases = {
      {PARTITION_TYPE_GPT, 1, u"  Partition Type       : GPT\r\n  EFI System Partition : Yes"},
      {PARTITION_TYPE_MBR, 0, u"  Partition Type       : MBR\r\n  EFI System Partition : No"},
      {PARTITION_TYPE_OTHER, 2, u"  Partition Type       : Other\r\n  EFI System Partition : No"},
      {3, 1, u"(none)"},
  };
  for (const auto &[Type, System, Text] : Cases) {
    Partition.Type = Type;
    Partition.System = System;
    EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(PartitionHandle, &gEfiPartitionInfoProtocolGuid, TRUE)), Text);
  }
  EXPECT_EQ(HandleParsingDumpProtocol(PartitionHandle, &gEfiPartitionInfoProtocolGuid, FALSE), nullptr);

  // The first field is the structure's own length. The version is shown as eight hexadecimal
  // digits and is not split into major and minor parts.
  EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL Version = {sizeof(Version), 0x00020046};
  EFI_HANDLE Driver = WithProtocol(&gEfiDriverSupportedEfiVersionProtocolGuid, &Version);
  // Both forms give the same text, without the indent other long dumps have.
  for (BOOLEAN Verbose : {FALSE, TRUE}) {
    EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Driver, &gEfiDriverSupportedEfiVersionProtocolGuid, Verbose)),
              u"0x00020046");
  }
}

// A loaded image is named by its firmware-volume file's user-interface text when its path starts with one, else by
// its path; long, its record follows, the memory types by name (15 is the old end of the list, 14 has no name and
// gives nothing).
TEST_F(ProtocolDumpsTest, LoadedImageNameAndRecord) {
  DeviceHandles Devices;
  EFI_FIRMWARE_VOLUME2_PROTOCOL Volume = {};
  // Plays the firmware volume that holds the image's file and gives the file its name.
  Volume.ReadSection = [](const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, EFI_SECTION_TYPE Type, UINTN,
                          VOID **Buffer, UINTN *Size, UINT32 *) {
    constexpr char16_t kName[] = u"Volume Tool";
    // Section type 0x15 is the user-interface section. Any other type is refused before memory is
    // allocated, so the name appears only if the right section is asked for. The buffer comes from
    // pool because the caller of ReadSection has to free it.
    if (Type != 0x15 || gBS->AllocatePool(EfiBootServicesData, sizeof(kName), Buffer) != EFI_SUCCESS) {
      return EFI_NOT_FOUND;
    }
    // Copies 12 characters, the 11 of the name and the closing zero.
    std::copy_n(kName, sizeof(kName) / sizeof(char16_t), static_cast<char16_t *>(*Buffer));
    *Size = sizeof(kName);
    return EFI_SUCCESS;
  };
  EFI_HANDLE VolumeHandle = Devices.Install(u"PciRoot(0x0)", {{&gEfiFirmwareVolume2ProtocolGuid, &Volume}});

  // Fields not set below stay zero, which is why the record shows an empty PdbFileName and 0 for
  // ImageBase and Unload.
  EFI_LOADED_IMAGE_PROTOCOL Image = {};
  Image.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  // This address and those of the system table and load options point at nothing, so the dump may
  // print them but not follow them. Each value is different, so exchanged fields would show.
  Image.ParentHandle = reinterpret_cast<EFI_HANDLE>(0x1A0);
  Image.SystemTable = reinterpret_cast<EFI_SYSTEM_TABLE *>(0x2B0);
  // Links the image to the volume: the file path names only the file, and the volume to read it
  // from is the one on this handle.
  Image.DeviceHandle = VolumeHandle;
  Image.LoadOptionsSize = 0x12;
  Image.LoadOptions = reinterpret_cast<VOID *>(0x3C0);
  // Needs more than 32 bits, so a size cut to 32 bits would show as 23456789.
  Image.ImageSize = 0x123456789;
  Image.ImageCodeType = EfiLoaderCode;
  EFI_HANDLE Handle = WithProtocol(&gEfiLoadedImageProtocolGuid, &Image);
  // The %H and %N marks belong to the expected text, since the dump returns them unexpanded. The
  // device handle's value is known only at run time, so it is formatted here.
  const std::u16string Record =
      u"  Revision......: %H0x00001000%N\r\n  ParentHandle..: %H1A0%N\r\n  SystemTable...: %H2B0%N\r\n"
      u"  DeviceHandle..: %H" +
      TakePoolString(AppendFormattedString(nullptr, u"%x", VolumeHandle)) +
      u"%N\r\n"
      u"  FilePath......: %H{path}%N\r\n  PdbFileName...: %H%N\r\n  OptionsSize...: %H12%N\r\n"
      u"  LoadOptions...: %H3C0%N\r\n  ImageBase.....: %H0%N\r\n  ImageSize.....: %H123456789%N\r\n"
      u"  CodeType......: %HEfiLoaderCode%N\r\n  DataType......: %H{data}%N\r\n  Unload........: %H0%N";
  // Works on a copy of Record, so each case starts with both markers in place. Each marker is six
  // characters long, which is the length given to replace.
  auto Filled = [&Record](const std::u16string &Path, const std::u16string &Data) {
    std::u16string Text = Record;
    Text.replace(Text.find(u"{path}"), 6, Path);
    Text.replace(Text.find(u"{data}"), 6, Data);
    return Text;
  };
  const std::u16string kFvFile = u"FvFile(8A3A5B2C-1D2E-4F60-8172-93A4B5C6D7E8)";
  // One image file with its data memory type, the name expected in the short form and the whole
  // text expected in the long form.
  struct Case {
    std::u16string Path;
    EFI_MEMORY_TYPE Data;
    std::u16string Short;
    std::u16string Long;
  };
  // The plain path serves as the name and gets no Name line. For the volume file the name replaces
  // the path in the short form, while the long form shows both. With memory type 14 the short form
  // still works, because it does not use the memory types, but the long form gives nothing.
  const std::vector<Case> Cases = {
      {u"\\Tools\\Plain.efi", EFI_MEMORY_TYPE(15), u"\\Tools\\Plain.efi",
       Filled(u"\\Tools\\Plain.efi", u"EfiMaxMemoryType")},
      {kFvFile, EfiRuntimeServicesData, u"Volume Tool",
       u"  Name..........: %HVolume Tool%N\r\n" + Filled(kFvFile, u"EfiRuntimeServicesData")},
      {u"\\Odd.efi", EFI_MEMORY_TYPE(14), u"\\Odd.efi", u"(none)"},
  };
  for (const auto &[Path, Data, Short, Long] : Cases) {
    // The installed image is changed in place, so both dumps below see this case's path and data
    // type.
    Image.FilePath = Devices.Path(Path);
    Image.ImageDataType = Data;
    EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Handle, &gEfiLoadedImageProtocolGuid, FALSE)), Short);
    EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Handle, &gEfiLoadedImageProtocolGuid, TRUE)), Long);
  }
}

// A PCI function shows its place, ROM and identity, then its first 64 configuration bytes as four indented rows; the
// short form shows nothing.
TEST_F(ProtocolDumpsTest, PciFunctionHeader) {
  EFI_PCI_IO_PROTOCOL PciIo = {};
  PciIo.Pci.Read = [](EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count,
                      VOID *Buffer) {
    // Only byte-wide reads from the start of configuration space are answered, so the dump must
    // fetch the header that way.
    if (Width != EfiPciIoWidthUint8 || Offset != 0) {
      return EFI_INVALID_PARAMETER;
    }
    for (UINTN Index = 0; Index < Count; ++Index) {
      // Each byte is three times its offset, so its value tells where it came from. Bytes 0 and 1
      // are 00 and 03, giving vendor 0300 in little-endian order; bytes 2 and 3 give device 0906.
      // The class code is bytes 9 to 11, 1B 1E 21, in offset order. The last offset, 63, gives 189
      // or BD, so no value wraps.
      static_cast<UINT8 *>(Buffer)[Index] = UINT8(Index * 3);
    }
    return EFI_SUCCESS;
  };
  // Four different numbers, so exchanged fields would show. The bus number 2C also shows that the
  // output is hexadecimal.
  PciIo.GetLocation = [](EFI_PCI_IO_PROTOCOL *, UINTN *Segment, UINTN *Bus, UINTN *Device, UINTN *Function) {
    *Segment = 1;
    *Bus = 0x2C;
    *Device = 3;
    *Function = 7;
    return EFI_SUCCESS;
  };
  PciIo.RomSize = 0x18000;
  // Only an address to print, with no ROM behind it. It is padded to eight digits, while the size
  // is not padded.
  PciIo.RomImage = reinterpret_cast<VOID *>(0xABC00);
  EFI_HANDLE Function = WithProtocol(&gEfiPciIoProtocolGuid, &PciIo);
  EXPECT_EQ(HandleParsingDumpProtocol(Function, &gEfiPciIoProtocolGuid, FALSE), nullptr);
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Function, &gEfiPciIoProtocolGuid, TRUE)),
            u"  Segment #.....: 01\r\n  Bus #.........: 2C\r\n  Device #......: 03\r\n  Function #....: 07\r\n"
            u"  ROM Size......: 18000\r\n  ROM Location..: 000ABC00\r\n  Vendor ID.....: 0300\r\n"
            u"  Device ID.....: 0906\r\n  Class Code....: 1B 1E 21\r\n  Configuration Header :"
            u"\r\n       000306090C0F1215181B1E2124272A2D"
            u"\r\n       303336393C3F4245484B4E5154575A5D"
            u"\r\n       606366696C6F7275787B7E8184878A8D"
            u"\r\n       909396999C9FA2A5A8ABAEB1B4B7BABD");
}

// A QWORD address-space descriptor of the given resource type, flags and range.
std::vector<UINT8> QwordRange(UINT8 Type, UINT8 Flags, UINT64 Minimum, UINT64 Maximum, UINT64 Granularity) {
  // An ACPI descriptor of this kind is a 3-byte head followed by 43 bytes, 46 in all. The length
  // field takes bytes 1 and 2, and 43 fits in the low one. Bytes not set here, among them the
  // translation offset and the range length, stay zero.
  std::vector<UINT8> Descriptor(46, 0);
  Descriptor[0] = 0x8A;
  Descriptor[1] = 43;
  Descriptor[3] = Type;
  Descriptor[5] = Flags;
  // In the descriptor the granularity comes before the minimum and maximum, unlike in the
  // parameter list. The bytes are copied because offsets 6, 14 and 22 are not aligned for a 64-bit
  // store.
  std::memcpy(&Descriptor[6], &Granularity, 8);
  std::memcpy(&Descriptor[14], &Minimum, 8);
  std::memcpy(&Descriptor[22], &Maximum, 8);
  return Descriptor;
}

// A root bridge shows its parent and segment, its attributes when it gives them, and its memory, I/O and bus
// ranges up to the end tag (a range of another kind is left out).
TEST_F(ProtocolDumpsTest, PciRootBridgeRanges) {
  // The callbacks below are plain function pointers and cannot capture locals, so the list and the
  // status they answer with are static.
  static std::vector<UINT8> Resources;
  static EFI_STATUS Answer = EFI_SUCCESS;
  // A static list would keep its contents if the test ran again in the same process.
  Resources.clear();
  // The range of type 3 stands before the bus range, so the dump has to step over it and go on,
  // not stop there.
  for (const auto &Range : {QwordRange(0, 6, 0x80000000, 0x8FFFFFFF, 32), QwordRange(1, 0, 0x1000, 0xFFFF, 0),
                            QwordRange(3, 0, 0x5000, 0x5FFF, 0), QwordRange(2, 0, 0, 0xFF, 0)}) {
    Resources.insert(Resources.end(), Range.begin(), Range.end());
  }
  // The list is handed out without a length, so this end tag is what stops the walk.
  Resources.insert(Resources.end(), {0x79, 0x00});
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL Bridge = {};
  Bridge.ParentHandle = reinterpret_cast<EFI_HANDLE>(0x77);
  Bridge.SegmentNumber = 2;
  // The values are filled in even when Answer is a failure, so the dump must go by the status and
  // not by what it finds in them.
  Bridge.GetAttributes = [](EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, UINT64 *Supports, UINT64 *Attributes) {
    *Supports = 0x3F;
    *Attributes = 0x1;
    return Answer;
  };
  // The list stays the property of the vector, so the dump must not free it, and the vector must
  // not grow once its address has been given out.
  Bridge.Configuration = [](EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, VOID **List) {
    *List = Resources.data();
    return Answer;
  };
  EFI_HANDLE Root = WithProtocol(&gEfiPciRootBridgeIoProtocolGuid, &Bridge);
  const std::u16string Place = u"  ParentHandle..: %H77%N\r\n  Segment #.....: %H2%N\r\n";
  // The granularity of 32 appears as 20 because the columns are hexadecimal. When the bridge
  // refuses both calls, the parent and segment remain and even the table's heading is left out.
  const std::vector<std::tuple<EFI_STATUS, BOOLEAN, std::u16string>> Cases = {
      {EFI_SUCCESS, FALSE, u"PciRootBridgeIo"},
      {EFI_SUCCESS, TRUE,
       Place + u"  Attributes....: %H1%N\r\n  Supports......: %H3F%N\r\n"
               u"   Type  Flag  Base              Limit             Gran\r\n"
               u"   ====  ====  ================  ================  ===="
               u"\r\n   MEM : %H06    0000000080000000  000000008FFFFFFF  20%N"
               u"\r\n   IO  : %H00    0000000000001000  000000000000FFFF  00%N"
               u"\r\n   BUS : %H00    0000000000000000  00000000000000FF  00%N"},
      {EFI_UNSUPPORTED, TRUE, Place},
  };
  for (const auto &[Status, Verbose, Text] : Cases) {
    // Sets what both callbacks return in the next dump.
    Answer = Status;
    EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Root, &gEfiPciRootBridgeIoProtocolGuid, Verbose)), Text);
  }
}

// A display shows its current mode (the masks only for a bit-mask format) and every mode whose query answers; a
// pixel format out of range shows nothing.
TEST_F(ProtocolDumpsTest, GraphicsModes) {
  // The scan line of 832 pixels is longer than the width of 800, so the two cannot be mistaken for
  // each other. The structure takes 36 bytes, shown as 0x24 in the mode info size.
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION Info = {1, 800, 600, PixelBitMask, {0xFF0000, 0xFF00, 0xFF, 0}, 832};
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE Mode = {3, 1, &Info, sizeof(Info), 0x80000000, 0x1D4C00};
  EFI_GRAPHICS_OUTPUT_PROTOCOL Graphics = {};
  Graphics.Mode = &Mode;
  // Mode 1 cannot be queried; the others are 640 wide and 480 + 100 x their number high.
  Graphics.QueryMode = [](EFI_GRAPHICS_OUTPUT_PROTOCOL *, UINT32 Number, UINTN *Size,
                          EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Found) {
    // Mode 1 is refused before memory is allocated. It is also the current mode, which must still
    // be shown, because its data comes from the Mode structure and not from a query. For the other
    // modes the buffer comes from pool, as the caller of QueryMode has to free it.
    if (Number == 1 ||
        gBS->AllocatePool(EfiBootServicesData, sizeof(**Found), reinterpret_cast<VOID **>(Found)) != EFI_SUCCESS) {
      return EFI_DEVICE_ERROR;
    }
    **Found = {1, 640, 480 + 100 * Number, PixelBltOnly, {}, 640};
    *Size = sizeof(**Found);
    return EFI_SUCCESS;
  };
  EFI_HANDLE Display = WithProtocol(&gEfiGraphicsOutputProtocolGuid, &Graphics);
  // Builds the text the cases have in common; the format's name and the mask lines are the parts
  // that differ. The resolution list goes from 0 to 2, since a mode that is left out does not
  // renumber the later ones. Mode 2 is 480 + 200 = 680 high.
  auto Current = [](const std::u16string &Format, const std::u16string &Masks) {
    return u"  Max Mode..............: %H0x00000003%N\r\n  Current Mode..........: %H0x00000001%N\r\n"
           u"  Frame Buffer Base.....: %H0x0000000080000000%N\r\n  Frame Buffer Size.....: %H0x00000000001D4C00%N\r\n"
           u"  Mode Info Size........: %H0x0000000000000024%N\r\n  Information\r\n"
           u"    Version.............: %H0x00000001%N\r\n    HorizontalResolution: %H800%N\r\n"
           u"    VerticalResolution..: %H600%N\r\n    Pixel Format........: %H" +
           Format + u"%N\r\n    Pixels / Scan Line..: %H832%N\r\n    Pixel Info\r\n" + Masks +
           u"  Supported Resolution List"
           u"\r\n    Resolution[%H0%N]:\r\n      Horizontal........: %H640%N\r\n      Vertical..........: %H480%N"
           u"\r\n    Resolution[%H2%N]:\r\n      Horizontal........: %H640%N\r\n      Vertical..........: %H680%N";
  };
  // The masks stay set in Info for all cases, so the zeros of the second one show that they are
  // ignored unless the format is PixelBitMask. Format 5 lies beyond the known formats and
  // suppresses the whole text, not just its own line.
  const std::vector<std::tuple<EFI_GRAPHICS_PIXEL_FORMAT, std::u16string>> Cases = {
      {PixelBitMask, Current(u"PixelBitMask",
                             u"      RedMask...........: %H0x00FF0000%N\r\n"
                             u"      GreenMask.........: %H0x0000FF00%N\r\n"
                             u"      BlueMask..........: %H0x000000FF%N\r\n")},
      {PixelBlueGreenRedReserved8BitPerColor, Current(u"PixelBlueGreenRedReserved8BitPerColor",
                                                      u"      RedMask...........: %H0x00000000%N\r\n"
                                                      u"      GreenMask.........: %H0x00000000%N\r\n"
                                                      u"      BlueMask..........: %H0x00000000%N\r\n")},
      {EFI_GRAPHICS_PIXEL_FORMAT(5), u"(none)"},
  };
  for (const auto &[Format, Text] : Cases) {
    Info.PixelFormat = Format;
    EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Display, &gEfiGraphicsOutputProtocolGuid, TRUE)), Text);
  }
  // Info still holds the format out of range here, so the short form gives the protocol's name
  // without looking at the mode.
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Display, &gEfiGraphicsOutputProtocolGuid, FALSE)),
            u"GraphicsOutput");
}

// A USB interface shows its number, class, subclass and protocol in the long form only.
TEST_F(ProtocolDumpsTest, UsbInterface) {
  EFI_USB_IO_PROTOCOL UsbIo = {};
  // The descriptor is the standard 9-byte one: length, type, interface number 2, alternate
  // setting, endpoint count, then class 08, subclass 06 and protocol 50, and a string index. The
  // dump shows four of these fields as two hexadecimal digits each.
  UsbIo.UsbGetInterfaceDescriptor = [](EFI_USB_IO_PROTOCOL *, EFI_USB_INTERFACE_DESCRIPTOR *Interface) {
    *Interface = {9, 4, 2, 0, 1, 0x08, 0x06, 0x50, 0};
    return EFI_SUCCESS;
  };
  EFI_HANDLE Interface = WithProtocol(&gEfiUsbIoProtocolGuid, &UsbIo);
  // NULL, and not the protocol's name as the display and root bridge give in their short form.
  EXPECT_EQ(HandleParsingDumpProtocol(Interface, &gEfiUsbIoProtocolGuid, FALSE), nullptr);
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Interface, &gEfiUsbIoProtocolGuid, TRUE)),
            u"  Interface Number #.....: 02\r\n  Interface Class #......: 08\r\n  Interface Subclass #...: 06\r\n"
            u"  Interface Protocol #...: 50");
}

// Debug support names the instruction sets it knows and shows any other by its value.
TEST_F(ProtocolDumpsTest, DebugSupportInstructionSet) {
  EFI_DEBUG_SUPPORT_PROTOCOL Debug = {};
  EFI_HANDLE Processor = WithProtocol(&gEfiDebugSupportProtocolGuid, &Debug);
  // IsaAArch64 is a valid value of the type, but the dump has no name for it, so it appears as its
  // number, 0xAA64, in highlight marks.
  const std::vector<std::tuple<EFI_INSTRUCTION_SET_ARCHITECTURE, std::u16string>> Cases = {
      {IsaIa32, u"  Isa = IA-32"},
      {IsaIpf, u"  Isa = IPF"},
      {IsaEbc, u"  Isa = EBC"},
      {IsaAArch64, u"  Unknown (%H0xAA64%N)"},
  };
  for (const auto &[Isa, Text] : Cases) {
    // The handle keeps the same instance, so changing its field is enough to set up the next case.
    Debug.Isa = Isa;
    EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Processor, &gEfiDebugSupportProtocolGuid, TRUE)), Text);
  }
  EXPECT_EQ(HandleParsingDumpProtocol(Processor, &gEfiDebugSupportProtocolGuid, FALSE), nullptr);
}

}  // namespace
