// Names of protocols and GUIDs both ways, over the built-in tables and names registered at run time.
#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <Library/BaseMemoryLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/ComponentName.h>
#include <Protocol/ComponentName2.h>
#include <Protocol/DevicePath.h>
#include <Protocol/DevicePathToText.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/FirmwareVolume2.h>
#include <Protocol/GetPcdInfo.h>
#include <Protocol/HiiConfigAccess.h>
#include <Protocol/HiiConfigRouting.h>
#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiFont.h>
#include <Protocol/HiiImage.h>
#include <Protocol/HiiPackageList.h>
#include <Protocol/HiiString.h>
#include <Protocol/LoadFile.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/Pcd.h>
#include <Protocol/PiPcd.h>
#include <Protocol/PiPcdInfo.h>
#include <Protocol/Shell.h>
#include <Protocol/ShellDynamicCommand.h>
#include <Protocol/ShellParameters.h>
#include <Protocol/SimpleFileSystem.h>
#include <Protocol/SimplePointer.h>
#include <Protocol/SimpleTextIn.h>
#include <Protocol/SimpleTextInEx.h>
#include <Protocol/SimpleTextOut.h>
#include <Protocol/UnicodeCollation.h>
#include <Protocol/UsbIo.h>
#include <Guid/FileInfo.h>
#include <Guid/FileSystemInfo.h>

#include "HandleParsingFixture.h"
#include "PoolString.h"

namespace {

using GuidNamesTest = HandleParsingFixture;

// Checks the lookups from GUID to name and from name to GUID, and the listing of all GUIDs, first
// over the built-in rows and then with names registered at run time. NameOf and Same reduce a
// lookup to something an expectation can compare. The listing is called twice, once without a
// buffer to learn the count and once to fill a buffer of at least that size. Registered names are
// given back in the fixture's TearDown, so each test starts from the same 298 rows.
constexpr EFI_GUID kShellEnvironment = {0x47c7b221, 0xc42a, 0x11d2, {0x8e, 0x57, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
// Two names share this GUID: it is shown as FirmwareVolumeBlock, and FirmwareVolumeBlock2 finds it
// as well.
constexpr EFI_GUID kFirmwareVolumeBlock = {
    0x8f644fa9, 0xe850, 0x4db1, {0x9c, 0xe2, 0x0b, 0x44, 0x69, 0x8e, 0x8d, 0xa4}};
// The listing test expects this GUID at index 0, so it also pins where the tables begin.
constexpr EFI_GUID kEmulatorThunk = {0x58c518b1, 0x76f3, 0x11d4, {0xbc, 0xea, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81}};
// This GUID must stay out of the tables, because the tests use it as one that has no name.
constexpr EFI_GUID kUnknown = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

// Passes the string to TakePoolString, so callers have nothing to free. A GUID without a name
// compares as "(none)".
std::u16string NameOf(const EFI_GUID &Guid) {
  return TakePoolString(HandleParsingGuidName(&Guid, nullptr));
}

// The NULL check comes first so that a failed lookup fails the expectation and GuidEquals is not
// handed a NULL pointer.
bool Same(const EFI_GUID *Found, const EFI_GUID &Expected) {
  return Found != nullptr && GuidEquals(Found, &Expected);
}

// Every GUID a header of ours defines is the table's GUID of that name.
TEST_F(GuidNamesTest, HeadersAndTableAgree) {
  // Pcd stands here twice, for two different GUIDs. A name can therefore stand for more than one
  // GUID, which is why this table is checked only from GUID to name.
  const std::vector<std::tuple<const EFI_GUID *, std::u16string>> Cases = {
      {&gEfiLoadedImageProtocolGuid, u"LoadedImage"},
      {&gEfiDevicePathProtocolGuid, u"DevicePath"},
      {&gEfiLoadedImageDevicePathProtocolGuid, u"ImageDevicePath"},
      {&gEfiDevicePathToTextProtocolGuid, u"DevicePathToText"},
      {&gEfiPcAnsiGuid, u"DevicePathPCAnsi"},
      {&gEfiVT100Guid, u"DevicePathVT100"},
      {&gEfiVT100PlusGuid, u"DevicePathVT100+"},
      {&gEfiVTUTF8Guid, u"DevicePathVTUTF8"},
      {&gEfiDriverBindingProtocolGuid, u"DriverBinding"},
      {&gEfiComponentNameProtocolGuid, u"ComponentName"},
      {&gEfiComponentName2ProtocolGuid, u"ComponentName2"},
      {&gEfiSimpleTextInProtocolGuid, u"SimpleTextIn"},
      {&gEfiSimpleTextInputExProtocolGuid, u"SimpleTextInEx"},
      {&gEfiSimpleTextOutProtocolGuid, u"SimpleTextOut"},
      {&gEfiSimplePointerProtocolGuid, u"SimplePointer"},
      {&gEfiLoadFileProtocolGuid, u"LoadFile"},
      {&gEfiLoadFile2ProtocolGuid, u"LoadFile2"},
      {&gEfiSimpleFileSystemProtocolGuid, u"SimpleFileSystem"},
      {&gEfiBlockIoProtocolGuid, u"BlockIO"},
      {&gEfiUnicodeCollationProtocolGuid, u"UnicodeCollation"},
      {&gEfiUnicodeCollation2ProtocolGuid, u"UnicodeCollation2"},
      {&gEfiUsbIoProtocolGuid, u"USBIO"},
      {&gEfiHiiFontProtocolGuid, u"HIIFont"},
      {&gEfiHiiStringProtocolGuid, u"HIIString"},
      {&gEfiHiiImageProtocolGuid, u"HIIImage"},
      {&gEfiHiiDatabaseProtocolGuid, u"HIIDatabase"},
      {&gEfiHiiConfigRoutingProtocolGuid, u"HIIConfigRouting"},
      {&gEfiHiiConfigAccessProtocolGuid, u"HIIConfigAccess"},
      {&gEfiHiiPackageListProtocolGuid, u"HiiPackageList"},
      {&gPcdProtocolGuid, u"Pcd"},
      {&gEfiPcdProtocolGuid, u"Pcd"},
      {&gEfiGetPcdInfoProtocolGuid, u"GetPcdInfo"},
      {&gGetPcdInfoProtocolGuid, u"GetPcdInfoProtocol"},
      {&gEfiFileInfoGuid, u"FileInfo"},
      {&gEfiFileSystemInfoGuid, u"FileSystemInfo"},
      {&gEfiGlobalVariableGuid, u"EFIGlobalVariable"},
      {&gEfiFirmwareVolume2ProtocolGuid, u"FirmwareVolume2"},
      {&gEfiShellParametersProtocolGuid, u"ShellParameters"},
      {&gEfiShellProtocolGuid, u"Shell"},
      {&gEfiShellDynamicCommandProtocolGuid, u"ShellDynamicCommand"},
  };
  for (const auto &[Guid, Name] : Cases) {
    // The names are plain ASCII, so narrowing each character keeps the text intact. The trace
    // tells which row failed.
    SCOPED_TRACE(std::string(Name.begin(), Name.end()));
    EXPECT_EQ(NameOf(*Guid), Name);
  }
}

TEST_F(GuidNamesTest, NamesBothWays) {
  // GUID to name: of two rows sharing a GUID the earlier names it.
  const std::vector<std::tuple<EFI_GUID, std::u16string>> Names = {
      {kShellEnvironment, u"ShellEnvironment2"},
      {kFirmwareVolumeBlock, u"FirmwareVolumeBlock"},
      {kEmulatorThunk, u"WinNTThunk"},
      {kUnknown, u"(none)"},
  };
  // ShellEnvironment2 and ShellEnvironment share a GUID. The first is the name shown, while the
  // second still finds the GUID in the next table.
  for (const auto &[Guid, Name] : Names) {
    EXPECT_EQ(NameOf(Guid), Name);
  }
  // Name to GUID, without regard to case; the later name of a shared GUID finds it too.
  const std::vector<std::tuple<std::u16string, EFI_GUID>> Guids = {
      {u"ShellEnvironment", kShellEnvironment},      {u"FirmwareVolumeBlock2", kFirmwareVolumeBlock},
      {u"blockio", gEfiBlockIoProtocolGuid},         {u"WINNTTHUNK", kEmulatorThunk},
      {u"loadedimage", gEfiLoadedImageProtocolGuid},
  };
  for (const auto &[Name, Guid] : Guids) {
    SCOPED_TRACE(std::string(Name.begin(), Name.end()));
    // Declared inside the loop so that a GUID found for one name cannot pass for the result of the
    // next.
    const EFI_GUID *Found = nullptr;
    EXPECT_EQ(HandleParsingGuidFromName(Name.c_str(), nullptr, &Found), EFI_SUCCESS);
    EXPECT_TRUE(Same(Found, Guid));
  }
  // Starts at a real GUID, so the NULL expected afterwards shows that a failed lookup clears the
  // result.
  const EFI_GUID *Found = &kUnknown;
  EXPECT_EQ(HandleParsingGuidFromName(u"NoSuchProtocol", nullptr, &Found), EFI_NOT_FOUND);
  EXPECT_EQ(Found, nullptr);
  // A name that only begins like a known one is not that name.
  EXPECT_EQ(HandleParsingGuidFromName(u"Block", nullptr, &Found), EFI_NOT_FOUND);
  // A NULL name is answered as not found, not as an invalid parameter.
  EXPECT_EQ(HandleParsingGuidFromName(nullptr, nullptr, &Found), EFI_NOT_FOUND);
}

// The tables list 298 GUIDs; only the renamed protocols and the two shell environment rows share one.
TEST_F(GuidNamesTest, EveryGuidListedAndDistinctButTheRenamings) {
  // A count of 0 with no buffer asks for the size. The answer counts GUIDs, not bytes.
  UINTN Count = 0;
  EXPECT_EQ(HandleParsingListAllGuids(nullptr, &Count), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Count, 298u);
  // Five spare entries make the room 303, so a count that merely came back unchanged would be
  // noticed.
  std::vector<EFI_GUID> Guids(Count + 5);
  Count = Guids.size();
  ASSERT_EQ(HandleParsingListAllGuids(Guids.data(), &Count), EFI_SUCCESS);
  EXPECT_EQ(Count, 298u);  // the number written, not the room offered
  // Cuts off the five spare entries. They are all zero and would otherwise enter the set below as
  // one more distinct value.
  Guids.resize(Count);
  EXPECT_TRUE(GuidEquals(&Guids[0], &kEmulatorThunk));
  EXPECT_TRUE(GuidEquals(&Guids[3], &gEfiLoadedImageProtocolGuid));
  // EFI_GUID has no ordering of its own, so the set holds each GUID as its 16 bytes.
  std::set<std::vector<UINT8>> Distinct;
  for (const EFI_GUID &Guid : Guids) {
    const auto *Bytes = reinterpret_cast<const UINT8 *>(&Guid);
    Distinct.insert(std::vector<UINT8>(Bytes, Bytes + sizeof(EFI_GUID)));
  }
  // 23 rows repeat a GUID that another row already has, which leaves 275 distinct ones.
  EXPECT_EQ(Distinct.size(), 298u - 23u);
  // The count is required even when a buffer is given.
  EXPECT_EQ(HandleParsingListAllGuids(Guids.data(), nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(GuidNamesTest, RegisteredNamesJoinTheLookups) {
  constexpr EFI_GUID kWidget = {0x0badf00d, 0x1111, 0x2222, {3, 3, 4, 4, 5, 5, 6, 6}};
  // Differs from kWidget in the last byte alone, 7 against 6, so a comparison that stopped short
  // of all 16 bytes would confuse the two.
  constexpr EFI_GUID kGadget = {0x0badf00d, 0x1111, 0x2222, {3, 3, 4, 4, 5, 5, 6, 7}};
  EXPECT_EQ(HandleParsingRegisterGuidName(&kWidget, u"WidgetProtocol"), EFI_SUCCESS);
  EXPECT_EQ(HandleParsingRegisterGuidName(&kGadget, u"GadgetProtocol"), EFI_SUCCESS);
  EXPECT_EQ(NameOf(kWidget), u"WidgetProtocol");
  EXPECT_EQ(NameOf(kGadget), u"GadgetProtocol");
  const EFI_GUID *Found = nullptr;
  // Registered names are matched without regard to case, as the built-in ones are.
  ASSERT_EQ(HandleParsingGuidFromName(u"widgetprotocol", nullptr, &Found), EFI_SUCCESS);
  EXPECT_TRUE(Same(Found, kWidget));

  // A GUID with a name, registered or built in, keeps it.
  EXPECT_EQ(HandleParsingRegisterGuidName(&kWidget, u"Other"), EFI_ACCESS_DENIED);
  EXPECT_EQ(HandleParsingRegisterGuidName(&gEfiBlockIoProtocolGuid, u"Disk"), EFI_ACCESS_DENIED);
  // The refused registration left the first name in place.
  EXPECT_EQ(NameOf(kWidget), u"WidgetProtocol");
  EXPECT_EQ(HandleParsingRegisterGuidName(nullptr, u"Nothing"), EFI_INVALID_PARAMETER);
  // kUnknown has no name yet, so the refusal comes from the missing name and not from an existing
  // one.
  EXPECT_EQ(HandleParsingRegisterGuidName(&kUnknown, nullptr), EFI_INVALID_PARAMETER);

  UINTN Count = 0;
  EXPECT_EQ(HandleParsingListAllGuids(nullptr, &Count), EFI_BUFFER_TOO_SMALL);
  // The 298 built-in rows and the two accepted names make 300. The four refused registrations
  // added nothing.
  EXPECT_EQ(Count, 300u);
  // Here the room is exactly the count, which must be enough.
  std::vector<EFI_GUID> Guids(Count);
  ASSERT_EQ(HandleParsingListAllGuids(Guids.data(), &Count), EFI_SUCCESS);
  // Registered GUIDs follow the built-in ones in the order they were registered, so they take
  // indices 298 and 299.
  EXPECT_TRUE(GuidEquals(&Guids[298], &kWidget));
  EXPECT_TRUE(GuidEquals(&Guids[299], &kGadget));
}

}  // namespace
