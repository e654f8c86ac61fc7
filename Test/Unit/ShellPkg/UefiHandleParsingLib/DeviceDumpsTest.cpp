// What the name table shows of consoles, driver overrides, EDIDs, firmware management and adapter information,
// and that what a device reports about its own sizes never makes a dump read past its data or walk for ever.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <Library/PrintLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/AdapterInformation.h>
#include <Protocol/BlockIo.h>
#include <Protocol/BusSpecificDriverOverride.h>
#include <Protocol/Edid.h>
#include <Protocol/FirmwareManagement.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleTextOut.h>

#include "DeviceHandles.h"
#include "HandleParsingFixture.h"
#include "PoolString.h"

namespace {

using DeviceDumpsTest = HandleParsingFixture;

// Formats the parts of an expected text that can differ from run to run, such as addresses and
// handle numbers.
std::u16string Formatted(const CHAR16 *Format, UINTN Value) {
  return TakePoolString(AppendFormattedString(nullptr, Format, Value));
}

UINTN Occurrences(const std::u16string &Text, const std::u16string &Part) {
  UINTN Count = 0;
  // The search resumes one character after the start of each match, so overlapping matches count
  // too: "aa" is found twice in "aaa".
  for (size_t At = Text.find(Part); At != std::u16string::npos; At = Text.find(Part, At + 1)) {
    ++Count;
  }
  return Count;
}

// Text consoles: mode 2 cannot be queried; a console that claims wide modes fills its buffer before asking for all.
UINTN gQueries = 0;
// The width the fake console reports. 80 selects the ordinary answers; another value is returned
// as the number of rows as well.
UINTN gColumns = 80;

TEST_F(DeviceDumpsTest, TextConsoleModes) {
  // Three modes, with mode 1 current and attribute 0x1F: the dump below has three mode lines and
  // its star on mode 1.
  EFI_SIMPLE_TEXT_OUTPUT_MODE Mode = {3, 1, 0x1F, 0, 0, FALSE};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Out = {};
  Out.Mode = &Mode;
  // At 80 columns mode 0 has 25 rows and mode 1 has 25 + 25 * 1 = 50. Mode 2 is refused, which the
  // dump has to show as -1 by -1 instead of repeating the sizes of mode 1.
  Out.QueryMode = [](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Number, UINTN *Columns, UINTN *Rows) {
    ++gQueries;
    if (Number == 2) {
      return EFI_UNSUPPORTED;
    }
    *Columns = gColumns;
    *Rows = gColumns == 80 ? 25 + 25 * Number : gColumns;
    return EFI_SUCCESS;
  };
  EFI_HANDLE Console = WithProtocol(&gEfiSimpleTextOutProtocolGuid, &Out);
  // A console has no short form, so without the verbose flag there is no text at all.
  EXPECT_EQ(HandleParsingDumpProtocol(Console, &gEfiSimpleTextOutProtocolGuid, FALSE), nullptr);
  // The dump prints only the low 32 bits of the protocol's address, so the expected text cuts the
  // pointer down in the same way.
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Console, &gEfiSimpleTextOutProtocolGuid, TRUE)),
            u"  Address: %H" + Formatted(u"%X", UINT32(UINTN(&Out))) +
                u"%N Attrib 1F\r\n     mode 0: Col 80 Row 25\r\n  *  mode 1: Col 80 Row 50\r\n"
                u"     mode 2: Col -1 Row -1");

  Mode.MaxMode = 100;
  // 0x80000000 takes at least ten digits in decimal, so every mode that answers makes a far longer
  // line than 80 by 25 does.
  gColumns = 0x80000000;
  // The first dump has counted its queries too, so the count starts afresh.
  gQueries = 0;
  const std::u16string Wide = TakePoolString(HandleParsingDumpProtocol(Console, &gEfiSimpleTextOutProtocolGuid, TRUE));
  EXPECT_LT(gQueries, 100U);
  // The limit is 100 * 80 + 80 + 1 = 8081 bytes, terminator included. At two bytes a character the
  // text must therefore stay within 4039 characters, and the last mode, 99, must not appear in it.
  EXPECT_LT((Wide.size() + 1) * sizeof(CHAR16), 100U * 80 + 80 + 1);
  EXPECT_EQ(Wide.find(u"mode 99:"), std::u16string::npos);

  // Without a mode structure there is no mode count to go by, and even the verbose dump gives
  // nullptr.
  Out.Mode = nullptr;
  EXPECT_EQ(HandleParsingDumpProtocol(Console, &gEfiSimpleTextOutProtocolGuid, TRUE), nullptr);
}

// The drivers a bus prefers, by number and file; the walk ends at a handle that is no image, and a bus that
// names its drivers round and round is followed no further than there are images.
std::vector<EFI_HANDLE> gPreferred;
bool gRoundAndRound = false;

// Null asks for the first driver, and a driver asks for the one after it. With {One, Two}, null
// gives One, One gives Two, and Two gives EFI_NOT_FOUND, or One again when gRoundAndRound is set.
// A handle passed in must be one of gPreferred, since the step after the search relies on having
// found it.
EFI_STATUS EFIAPI NextPreferred(EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL *, EFI_HANDLE *Driver) {
  auto At = std::find(gPreferred.begin(), gPreferred.end(), *Driver);
  At = *Driver == nullptr ? gPreferred.begin() : At + 1;
  if (At == gPreferred.end()) {
    if (!gRoundAndRound) {
      return EFI_NOT_FOUND;
    }
    At = gPreferred.begin();
  }
  *Driver = *At;
  return EFI_SUCCESS;
}

TEST_F(DeviceDumpsTest, BusPreferredDrivers) {
  // Owns the file paths that both images point to, so it has to live through every dump of this
  // test.
  DeviceHandles Devices;
  EFI_LOADED_IMAGE_PROTOCOL One = {};
  One.FilePath = Devices.Path(u"\\One.efi");
  EFI_LOADED_IMAGE_PROTOCOL Two = {};
  Two.FilePath = Devices.Path(u"\\Two.efi");
  EFI_HANDLE OneHandle = WithProtocol(&gEfiLoadedImageProtocolGuid, &One);
  EFI_HANDLE TwoHandle = WithProtocol(&gEfiLoadedImageProtocolGuid, &Two);
  EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL Override = {NextPreferred};
  EFI_HANDLE Bus = WithProtocol(&gEfiBusSpecificDriverOverrideProtocolGuid, &Override);
  gPreferred = {OneHandle, TwoHandle};
  gRoundAndRound = false;
  EXPECT_EQ(HandleParsingDumpProtocol(Bus, &gEfiBusSpecificDriverOverrideProtocolGuid, FALSE), nullptr);
  const std::u16string Text =
      TakePoolString(HandleParsingDumpProtocol(Bus, &gEfiBusSpecificDriverOverrideProtocolGuid, TRUE));
  // Handle numbers depend on what else is in the database, so they are looked up and not written
  // out.
  EXPECT_EQ(Text, u"     Drv[" + Formatted(u"%02x", HandleParsingIndexOfHandle(OneHandle)) +
                      u"] File:%H\\One.efi%N     Drv[" + Formatted(u"%02x", HandleParsingIndexOfHandle(TwoHandle)) +
                      u"] File:%H\\Two.efi%N");

  gRoundAndRound = true;
  // The limit is the number of loaded image handles in the whole database, which may hold more
  // than the two made here. The list ends with a null handle and is pool memory that the caller
  // frees.
  EFI_HANDLE *Images = HandleParsingHandlesWithProtocol(&gEfiLoadedImageProtocolGuid);
  UINTN ImageCount = 0;
  while (Images[ImageCount] != nullptr) {
    ++ImageCount;
  }
  PoolFree(Images);
  EXPECT_EQ(
      Occurrences(TakePoolString(HandleParsingDumpProtocol(Bus, &gEfiBusSpecificDriverOverrideProtocolGuid, TRUE)),
                  u"Drv["),
      ImageCount);

  // Bus carries no loaded image protocol, so the walk stops at its first step: One behind it is
  // never shown, and the result is nullptr, not an empty text.
  gPreferred = {Bus, OneHandle};
  EXPECT_EQ(HandleParsingDumpProtocol(Bus, &gEfiBusSpecificDriverOverrideProtocolGuid, TRUE), nullptr);
}

// EDIDs: the size, then the bytes (a '%' among them shows as '.'); nothing past what the EDID's base block says
// it holds, whatever size is reported; no bytes at all without data.
TEST_F(DeviceDumpsTest, EdidSizesAndBytes) {
  // The size of one EDID base block. Byte 126, the number of extension blocks, stays 0, so this
  // EDID declares itself to be these 128 bytes and no more.
  std::vector<UINT8> Base(128, 0);
  // '%' followed by 'H' is the shell's highlight code, so these two bytes would change the output
  // if they reached it unaltered.
  Base[0] = '%';
  Base[1] = 'H';
  EFI_EDID_DISCOVERED_PROTOCOL Discovered = {};
  // A reported size below that of the base block is kept: only 4 bytes are dumped, 25 48 00 00.
  EFI_EDID_ACTIVE_PROTOCOL Active = {4, Base.data()};
  EFI_HANDLE Display = WithProtocol(&gEfiEdidDiscoveredProtocolGuid, &Discovered);
  ASSERT_EQ(gBS->InstallProtocolInterface(&Display, &gEfiEdidActiveProtocolGuid, EFI_NATIVE_INTERFACE, &Active),
            EFI_SUCCESS);
  CHAR16 *Whole = ShellHexDumpToString(nullptr, Base.size(), Base.data());
  const std::u16string WholeDump = TakePoolString(Whole);
  const std::u16string Data = u"  EDID Discovered Data :\r\n";
  // A size of 0 with data and a size of 128 without data both end after the size line. The last
  // case prints 0x8000 as reported but dumps only the 128 bytes of WholeDump.
  const std::vector<std::tuple<UINT32, UINT8 *, std::u16string>> Cases = {
      {0, Base.data(), u"  EDID Discovered Size : %H0x00000000%N\r\n"},
      {128, nullptr, u"  EDID Discovered Size : %H0x00000080%N\r\n"},
      {0x8000, Base.data(), u"  EDID Discovered Size : %H0x00008000%N\r\n" + Data + WholeDump},
  };
  for (const auto &[Size, Bytes, Text] : Cases) {
    // The protocol was installed by address, so assigning to the struct changes what the next dump
    // sees without installing it again.
    Discovered = {Size, Bytes};
    EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Display, &gEfiEdidDiscoveredProtocolGuid, TRUE)), Text);
  }
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Display, &gEfiEdidActiveProtocolGuid, TRUE)),
            u"  EDID Active Size : %H0x00000004%N\r\n  EDID Active Data :\r\n"
            u"    00000000: 25 48 00 00                                      *.H..*\r\n");
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Display, &gEfiEdidDiscoveredProtocolGuid, FALSE)),
            u"EDIDDiscovered");
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Display, &gEfiEdidActiveProtocolGuid, FALSE)), u"EDIDActive");
}

// Firmware management: the device's answer is built by the test as raw descriptor bytes of the version asked.
struct FMP_ANSWER {
  // Version and Count are reported as they stand, whether or not they agree with Bytes, so a test
  // can make the device contradict itself.
  UINT32 Version = 3;
  UINT8 Count = 0;
  std::vector<UINT8> Bytes;
  // The status for a buffer smaller than Bytes. A value other than EFI_BUFFER_TOO_SMALL breaks the
  // usual exchange, in which the first call only learns the size.
  EFI_STATUS First = EFI_BUFFER_TOO_SMALL;
};
FMP_ANSWER gFmp;

EFI_STATUS EFIAPI ImageInfo(EFI_FIRMWARE_MANAGEMENT_PROTOCOL *, UINTN *Size, EFI_FIRMWARE_IMAGE_DESCRIPTOR *Info,
                            UINT32 *Version, UINT8 *Count, UINTN *DescriptorSize, UINT32 *PackageVersion,
                            CHAR16 **PackageVersionName) {
  *Version = gFmp.Version;
  *Count = gFmp.Count;
  *DescriptorSize = sizeof(EFI_FIRMWARE_IMAGE_DESCRIPTOR);
  *PackageVersion = 0x10002;
  // A short buffer gets the needed size and no descriptors or name, so PackageVersionName is
  // allocated only in the call that succeeds.
  if (*Size < gFmp.Bytes.size()) {
    *Size = gFmp.Bytes.size();
    return gFmp.First;
  }
  std::memcpy(Info, gFmp.Bytes.data(), gFmp.Bytes.size());
  constexpr char16_t kName[] = u"Pack";
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, sizeof(kName), reinterpret_cast<VOID **>(PackageVersionName)),
            EFI_SUCCESS);
  // sizeof(kName) covers four letters and the terminator, 10 bytes in all. The name is a pool copy
  // because the protocol leaves freeing it to the caller.
  std::memcpy(*PackageVersionName, kName, sizeof(kName));
  return EFI_SUCCESS;
}

// Descriptors of Step bytes each, as a device of that descriptor version lays them out.
std::vector<UINT8> Descriptors(const std::vector<EFI_FIRMWARE_IMAGE_DESCRIPTOR> &Images, UINTN Step) {
  std::vector<UINT8> Bytes(Images.size() * Step);
  for (UINTN Index = 0; Index < Images.size(); ++Index) {
    // Copies the first Step bytes of each descriptor, so Step must not exceed the struct's size.
    // 112 takes the whole of it, while 88 stops after Compatibilities, where the version 1 layout
    // ends.
    std::memcpy(Bytes.data() + Index * Step, &Images[Index], Step);
  }
  return Bytes;
}

TEST_F(DeviceDumpsTest, FirmwareImages) {
  EFI_FIRMWARE_MANAGEMENT_PROTOCOL Fmp = {};
  Fmp.GetImageInfo = ImageInfo;
  EFI_HANDLE Device = WithProtocol(&gEfiFirmwareManagementProtocolGuid, &Fmp);
  const EFI_GUID Type = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
  // The setting 0x9 is 0x1 + 0x8, the updatable and in-use bits, which gives the two names in
  // Attributes below. 0x1F as supported covers both of them.
  EFI_FIRMWARE_IMAGE_DESCRIPTOR First = {
      1,    Type, 7, const_cast<CHAR16 *>(u"Main"), 0x20, const_cast<CHAR16 *>(u"2.0"), 0x1000, 0x1F, 0x9, 0, 0x10,
      0x1F, 0,    5};
  EFI_FIRMWARE_IMAGE_DESCRIPTOR Second = First;
  Second.ImageIndex = 2;
  // The setting is still 0x9, but a bit counts only if it is supported, so the dump shows None.
  // Second also keeps ImageId 7 from First, which brings up the line about ids that are not
  // unique.
  Second.AttributesSupported = 0;
  const std::u16string Package =
      u"  DescriptorSize : %H0x70%N\r\n  PackageVersion : %H0x00010002%N\r\n  PackageVersionName : %HPack%N\r\n";
  // The text shared by all descriptor versions. AttributesSupported follows from ImageIndex: 1
  // stands for First with 0x1F, any other value for Second with 0.
  auto Image = [](int Index, int ImageIndex, const std::u16string &Attributes) {
    return u"  ImageInfo[%H" + Formatted(u"%d", Index) +
           u"%N]:\r\n  =============\r\n    ImageIndex                  : %H" + Formatted(u"%d", ImageIndex) +
           u"%N\r\n    ImageTypeId                 : %H11223344-5566-7788-99AA-BBCCDDEEFF00%N\r\n"
           u"    ImageId                     : %H0000000000000007%N\r\n    ImageIdName                 : %HMain%N\r\n"
           u"    Version                     : %H0x00000020%N\r\n    VersionName                 : %H2.0%N\r\n"
           u"    Size                        : %H0x0000000000001000%N\r\n"
           u"    AttributesSupported         : %H0x" +
           std::u16string(ImageIndex == 1 ? u"000000000000001F" : u"0000000000000000") +
           u"%N\r\n    AttributesSetting           : %H" + Attributes +
           u"%N\r\n    Compatibilities             : %H0x0000000000000000%N\r\n";
  };
  const std::u16string Version3Tail =
      u"    LowestSupportedImageVersion : %H0x00000010%N\r\n    LastAttemptVersion          : %H0x0000001F%N\r\n"
      u"    LastAttemptStatus           : %H0x00000000%N\r\n    HardwareInstance            : %H0x00000005%N\r\n";
  const std::u16string Attributes = u"( IMAGE_ATTRIBUTE_IMAGE_UPDATABLE IMAGE_ATTRIBUTE_IN_USE )";

  // Two descriptors of 112 bytes make 224, the 0xE0 shown as ImageInfoSize.
  gFmp = {3, 2, Descriptors({First, Second}, 112)};
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Device, &gEfiFirmwareManagementProtocolGuid, TRUE)),
            u"  ImageInfoSize: %H0x00000000000000E0%N\r\n  DescriptorVersion: %H3%N\r\n  DescriptorCount : %H2%N\r\n" +
                Package + Image(0, 1, Attributes) + Version3Tail + Image(1, 2, u"None") + Version3Tail +
                u"  The ImageId value for each Firmware Image is not unique.\r\n");
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Device, &gEfiFirmwareManagementProtocolGuid, FALSE)),
            u"FirmwareManagement");

  // A device that counts 200 descriptors of version 1 in a buffer of one shows that one only.
  gFmp = {1, 200, Descriptors({First}, 88)};
  // The buffer is 88 bytes, 0x58, which has room for one version 1 descriptor. The count of 200 is
  // printed as reported, but only one image follows, without the version 3 fields. DescriptorSize
  // still reads 0x70 because ImageInfo reports the size of the full struct.
  EXPECT_EQ(
      TakePoolString(HandleParsingDumpProtocol(Device, &gEfiFirmwareManagementProtocolGuid, TRUE)),
      u"  ImageInfoSize: %H0x0000000000000058%N\r\n  DescriptorVersion: %H1%N\r\n  DescriptorCount : %H200%N\r\n" +
          Package + Image(0, 1, Attributes));

  // None of these gives any text. Versions 4 and 0 are refused although the data is there, and the
  // last two rows answer the question for the size with something other than EFI_BUFFER_TOO_SMALL.
  for (const auto &[Version, FirstAnswer] : std::vector<std::tuple<UINT32, EFI_STATUS>>{
           {4, EFI_BUFFER_TOO_SMALL}, {0, EFI_BUFFER_TOO_SMALL}, {3, EFI_SUCCESS}, {3, EFI_DEVICE_ERROR}}) {
    gFmp = {Version, 1, Descriptors({First}, 112), FirstAnswer};
    EXPECT_EQ(HandleParsingDumpProtocol(Device, &gEfiFirmwareManagementProtocolGuid, TRUE), nullptr);
  }
}

// Adapter information: each type by name with its content; a block smaller than its type's layout is not read.
const EFI_GUID kUnknownType = {0xABCDEF01, 0x2345, 0x6789, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
// The status for the list of types; an error is returned before anything is allocated.
EFI_STATUS gTypesAnswer = EFI_SUCCESS;

EFI_STATUS EFIAPI SupportedTypes(EFI_ADAPTER_INFORMATION_PROTOCOL *, EFI_GUID **Types, UINTN *Count) {
  // The order here sets the numbers 1 to 6 in the dump. The fifth is a GUID the name table knows
  // but no information type, and the sixth has no name at all.
  const EFI_GUID All[] = {gEfiAdapterInfoMediaStateGuid,    gEfiAdapterInfoNetworkBootGuid,
                          gEfiAdapterInfoSanMacAddressGuid, gEfiAdapterInfoUndiIpv6SupportGuid,
                          gEfiBlockIoProtocolGuid,          kUnknownType};
  if (EFI_ERROR(gTypesAnswer)) {
    return gTypesAnswer;
  }
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, sizeof(All), reinterpret_cast<VOID **>(Types)), EFI_SUCCESS);
  std::memcpy(*Types, All, sizeof(All));
  *Count = sizeof(All) / sizeof(All[0]);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Information(EFI_ADAPTER_INFORMATION_PROTOCOL *, EFI_GUID *Type, VOID **Block, UINTN *Size) {
  std::vector<UINT8> Bytes;
  if (std::memcmp(Type, &gEfiAdapterInfoMediaStateGuid, sizeof(EFI_GUID)) == 0) {
    // The block is a whole EFI_STATUS, copied byte by byte. The dump shows it as 0x0000000C,
    // without the high bit that marks an error.
    const EFI_STATUS State = EFI_NO_MEDIA;
    Bytes.assign(reinterpret_cast<const UINT8 *>(&State), reinterpret_cast<const UINT8 *>(&State + 1));
  } else if (std::memcmp(Type, &gEfiAdapterInfoNetworkBootGuid, sizeof(EFI_GUID)) == 0) {
    Bytes = {1, 0, 1, 0};  // half of the eight flags
  } else if (std::memcmp(Type, &gEfiAdapterInfoSanMacAddressGuid, sizeof(EFI_GUID)) == 0) {
    Bytes = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
  } else if (std::memcmp(Type, &gEfiAdapterInfoUndiIpv6SupportGuid, sizeof(EFI_GUID)) == 0) {
    // A type that fails must not end the listing: the dump reports the error under number 4 and
    // goes on to 5 and 6.
    return EFI_DEVICE_ERROR;
  } else {
    // Reached for the last two types, whose content is not shown, so a single byte is enough.
    Bytes = {0};
  }
  // Each block is a pool allocation of exactly its size, handed to the caller to free.
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, Bytes.size(), Block), EFI_SUCCESS);
  std::memcpy(*Block, Bytes.data(), Bytes.size());
  *Size = Bytes.size();
  return EFI_SUCCESS;
}

TEST_F(DeviceDumpsTest, AdapterInformationTypes) {
  // The middle member, which would set information, stays null because a dump only reads.
  EFI_ADAPTER_INFORMATION_PROTOCOL Aip = {Information, nullptr, SupportedTypes};
  EFI_HANDLE Adapter = WithProtocol(&gEfiAdapterInformationProtocolGuid, &Aip);
  gTypesAnswer = EFI_SUCCESS;
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Adapter, &gEfiAdapterInformationProtocolGuid, TRUE)),
            u"  Supported Information Types: \r\n"
            u"    Guid[%H1%N] : D7C74207-A831-4A26-B1F5-D193065CE8B6 - %BgEfiAdapterInfoMediaStateGuid%N\r\n"
            u"    MediaState: %H0x0000000C - No Media%N\r\n"
            u"    Guid[%H2%N] : 1FBD2960-4130-41E5-94AC-D2CF037FB37C - %BgEfiAdapterInfoNetworkBootGuid%N\r\n"
            u"      Unable to get information - %HBad Buffer Size%N\r\n"
            u"    Guid[%H3%N] : 114DA5EF-2CF1-4E12-9BBB-C470B55205D9 - %BgEfiAdapterInfoSanMacAddressGuid%N\r\n"
            u"    SanMacAddress: %H52-54-00-12-34-56%N \r\n"
            u"    Guid[%H4%N] : 4BD56BE3-4975-4D8A-A0AD-C491204B5D4D - %BgEfiAdapterInfoUndiIpv6SupportGuid%N\r\n"
            u"      Unable to get information - %HDevice Error%N\r\n"
            u"    Guid[%H5%N] : 964E5B21-6459-11D2-8E39-00A0C969723B - %BBlockIO%N\r\n"
            u"    The 'InformationType' - %H964E5B21-6459-11D2-8E39-00A0C969723B%N can't be recongnized\r\n"
            u"    Guid[%H6%N] : ABCDEF01-2345-6789-0123-456789ABCDEF - %BUnknownInfoType%N\r\n");
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Adapter, &gEfiAdapterInformationProtocolGuid, FALSE)),
            u"AdapterInfo");
  // When the list itself fails, one line with the status takes the place of the heading and all
  // the types.
  gTypesAnswer = EFI_UNSUPPORTED;
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Adapter, &gEfiAdapterInformationProtocolGuid, TRUE)),
            u"Unable to get supported types - %HUnsupported%N\r\n");
}

}  // namespace
