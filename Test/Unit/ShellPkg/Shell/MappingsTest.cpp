// The mapping list rebuilt from the machine's storage handles, and the shell protocol's members that translate
// map names, device paths and file paths and keep the current directory.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <Internal/ShellPool.h>
#include <Library/DevicePathLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>

#include "DeviceHandles.h"
#include "PoolString.h"
#include "Shell.h"
#include "ShellEnvVar.h"
#include "ShellFixture.h"
#include "ShellRunner.h"
#include "ShellStrings.h"

namespace {

// Two volumes whose firmware order is the reverse of their text order, and a disk with block I/O only.
constexpr char16_t kSecond[] = u"PciRoot(0x0)/Pci(0x2,0x0)/HD(1,MBR,0x00000002,0x800,0x1000)";
// This text sorts before kSecond (0x1 before 0x2), so after a rebuild this volume is FS0: although
// its handle is created second.
constexpr char16_t kFirst[] = u"PciRoot(0x0)/Pci(0x1,0x0)/HD(1,MBR,0x00000001,0x800,0x1000)";
constexpr char16_t kDisk[] = u"PciRoot(0x0)/Pci(0x3,0x0)";

// The tests call the shell's own protocol table, mShellProtocol, and look at the globals behind
// it. Storage is added only when a test calls InstallStorage, so a test can first see how the
// shell behaves on a machine that has none.
class MappingsTest : public ShellFixture {
 protected:
  // The list heads are set up after ShellInfoObject is cleared, because the clearing would wipe
  // their links and a zeroed head is not an empty list.
  void SetUp() override {
    ShellFixture::SetUp();
    ShellInfoObject = {};
    InitListHead(&ShellInfoObject.PendingFreeList);
    InitListHead(&ShellInfoObject.SplitList);
    gShellProtocolInstance = &mShellProtocol;
  }
  // The shell's lists are emptied before the base fixture goes down, the reverse of the order in
  // SetUp.
  void TearDown() override {
    ShellReleaseBufferList(&ShellInfoObject.PendingFreeList);
    ShellEnvListDiscard(&mShellEnvList);
    ShellFixture::TearDown();
  }
  // The standard machine: kSecond and kFirst as volumes (kFirst over a host directory), kDisk a disk.
  void InstallStorage() {
    // The test's name is part of the directory's name, so two tests of this fixture do not work on
    // the same host files.
    Directory = std::filesystem::temp_directory_path() /
                ("mappings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Directory);
    // kSecond goes in first on purpose: if the names followed the order of the handles, it would
    // become FS0: and the expected lists would not match.
    Devices.FileSystem(kSecond);
    // The handle is kept for VolumeRoots, which opens this volume by handle after its names are
    // gone.
    FirstVolume = Devices.Volume(kFirst, Directory.string());
    Devices.BlockDevice(kDisk);
  }
  // Every mapping as "NAME=device path text", in list order.
  static std::vector<std::u16string> Mappings() {
    std::vector<std::u16string> Listed;
    // The list order is part of what the tests compare, so the entries are collected as they stand
    // and not sorted.
    ShellForEach<SHELL_MAP_ENTRY>(&gShellMappings, [&](SHELL_MAP_ENTRY *Entry) {
      Listed.push_back(std::u16string(Entry->MapName) + u"=" + DeviceHandles::Text(Entry->DevicePath));
    });
    return Listed;
  }
  // Reads the shell's variable list directly, without going through the protocol. A missing
  // variable becomes the text "(unset)", so tests can compare it like a value.
  static std::u16string Variable(const char16_t *Name) {
    SHELL_ENV_ENTRY *Entry = ShellEnvListFind(Name);
    return Entry == nullptr ? u"(unset)" : Entry->Value;
  }
  // Turns a null result into text, since a std::u16string must not be built from a null pointer.
  static std::u16string Given(CONST CHAR16 *Text) { return Text == nullptr ? u"(null)" : Text; }

  // As a member it is destroyed after TearDown and after the destructor's body, so the device
  // paths it hands out stay usable for the whole test.
  DeviceHandles Devices;
  // Null until InstallStorage has run.
  EFI_HANDLE FirstVolume = nullptr;
  std::filesystem::path Directory;

  // Directory stays empty in a test that never calls InstallStorage, and then there is nothing to
  // remove.
  ~MappingsTest() override {
    if (!Directory.empty()) {
      std::filesystem::remove_all(Directory);
    }
  }
};

// For each volume the directories come in the order tools, boot, root. Only the default names FS0:
// and FS1: appear, not the consistent names HD0b: and HD1b:.
const std::u16string kPathOfBoth =
    u"FS0:\\efi\\tools\\;FS0:\\efi\\boot\\;FS0:\\;FS1:\\efi\\tools\\;FS1:\\efi\\boot\\;FS1:\\";

TEST_F(MappingsTest, RebuildNamesVolumesThenDisksInTheOrderOfTheirPathTexts) {
  // Volumes that no path reaches get no name: one without a device path, one whose path is malformed.
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL Unreachable = {};
  // A null handle asks InstallProtocolInterface for a new handle, so this volume has a file system
  // and no device path.
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(
      gBS->InstallProtocolInterface(&Handle, &gEfiSimpleFileSystemProtocolGuid, EFI_NATIVE_INTERFACE, &Unreachable),
      EFI_SUCCESS);
  // The two bytes after the PCI subtype are the node's length. A real node is at least 4 bytes
  // long; with 0, a step to the next node would stay where it is.
  UINT8 Malformed[] = {HARDWARE_DEVICE_PATH,   HW_PCI_DP, 0, 0, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE,
                       END_DEVICE_PATH_LENGTH, 0};
  // Set back to null to get a second handle. The file system installed next goes on that same
  // handle, so the malformed path and the volume belong together.
  Handle = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&Handle, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, Malformed),
            EFI_SUCCESS);
  ASSERT_EQ(
      gBS->InstallProtocolInterface(&Handle, &gEfiSimpleFileSystemProtocolGuid, EFI_NATIVE_INTERFACE, &Unreachable),
      EFI_SUCCESS);
  InstallStorage();
  // The second round must give the same five entries and the same path variable. A rebuild that
  // added to the old list would show ten entries.
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    ASSERT_EQ(ShellCommandRebuildMappings(), EFI_SUCCESS);
    // Each volume's default name is followed by its consistent name (hardware number, then partition).
    EXPECT_EQ(Mappings(),
              (std::vector<std::u16string>{std::u16string(u"FS0:=") + kFirst, std::u16string(u"HD0b:=") + kFirst,
                                           std::u16string(u"FS1:=") + kSecond, std::u16string(u"HD1b:=") + kSecond,
                                           std::u16string(u"BLK0:=") + kDisk}));
    EXPECT_EQ(Variable(u"path"), kPathOfBoth);
  }
  // The lookup ignores case but needs the colon: "fs1:" finds FS1:, while "fs1" finds nothing.
  ASSERT_NE(ShellCommandFindMapping(u"fs1:"), nullptr);
  EXPECT_EQ(ShellCommandFindMapping(u"fs1:")->MapName, std::u16string(u"FS1:"));
  EXPECT_EQ(ShellCommandFindMapping(u"fs1"), nullptr);
}

TEST_F(MappingsTest, RebuildOnMachinesWithoutVolumes) {
  // With neither volumes nor disks the rebuild reports an error and leaves the list empty.
  EXPECT_EQ(ShellCommandRebuildMappings(), EFI_NOT_FOUND);
  EXPECT_TRUE(Mappings().empty());
  Devices.BlockDevice(kDisk);
  // Installed after kDisk but earlier in text order, so it takes BLK0: and kDisk moves to BLK1:.
  Devices.BlockDevice(u"PciRoot(0x0)/Pci(0x0,0x0)");
  EXPECT_EQ(ShellCommandRebuildMappings(), EFI_SUCCESS);
  EXPECT_EQ(Mappings(),
            (std::vector<std::u16string>{u"BLK0:=PciRoot(0x0)/Pci(0x0,0x0)", std::u16string(u"BLK1:=") + kDisk}));
  // Disks alone are enough for success, but the search path is made from volumes, so the variable
  // is not created.
  EXPECT_EQ(Variable(u"path"), u"(unset)");
}

TEST_F(MappingsTest, RebuildFindsTheActiveMappingAgainByTheNameInCwd) {
  InstallStorage();
  ASSERT_EQ(ShellCommandRebuildMappings(), EFI_SUCCESS);
  // Makes FS1: current and writes "FS1:\dir" to cwd. The next rebuild replaces the entries, so the
  // active mapping has to be looked up again from that text.
  ASSERT_EQ(mShellProtocol.SetCurDir(nullptr, u"fs1:\\dir"), EFI_SUCCESS);
  ASSERT_EQ(ShellCommandRebuildMappings(), EFI_SUCCESS);
  ASSERT_NE(gShellActiveMapping, nullptr);
  EXPECT_EQ(gShellActiveMapping->MapName, std::u16string(u"FS1:"));
  // The new entry starts without a directory of its own; the directory survives only in the cwd
  // variable.
  EXPECT_EQ(gShellActiveMapping->CurrentDirectoryPath, nullptr);
  EXPECT_EQ(Variable(u"cwd"), u"FS1:\\dir");

  // A cwd that names no drive stops the rebuild before the disks are named.
  ASSERT_EQ(ShellEnvSetVariable(u"cwd", u"nodrive", TRUE), EFI_SUCCESS);
  EXPECT_EQ(ShellCommandRebuildMappings(), EFI_UNSUPPORTED);
  // The four are FS0:, HD0b:, FS1: and HD1b:; BLK0: is missing.
  EXPECT_EQ(Mappings().size(), 4u);
  // The old entry went with the old list, so the pointer must be null rather than keep its former
  // value.
  EXPECT_EQ(gShellActiveMapping, nullptr);
}

TEST_F(MappingsTest, RemovingTheMappingsForgetsTheActiveOne) {
  InstallStorage();
  ASSERT_EQ(ShellCommandRebuildMappings(), EFI_SUCCESS);
  ASSERT_EQ(mShellProtocol.SetCurDir(nullptr, u"fs0:"), EFI_SUCCESS);
  // A null device path removes the name. FS0: is the active mapping here, so gShellActiveMapping
  // has to be cleared with it or it would point at a removed entry.
  ASSERT_EQ(mShellProtocol.SetMap(nullptr, u"fs0:"), EFI_SUCCESS);
  EXPECT_EQ(gShellActiveMapping, nullptr);
  ASSERT_EQ(mShellProtocol.SetCurDir(nullptr, u"fs1:"), EFI_SUCCESS);
  // Dropping the whole list must clear the active mapping in the same way, this time with FS1:
  // active.
  ShellCommandFreeMappings();
  EXPECT_EQ(gShellActiveMapping, nullptr);
  // A directory without a drive is applied to the active mapping, and there is none any more.
  EXPECT_EQ(mShellProtocol.SetCurDir(nullptr, u"\\x"), EFI_NOT_FOUND);
}

TEST_F(MappingsTest, MapNamesAndDevicePaths) {
  InstallStorage();
  // The second argument gives this volume block I/O as well, which is why it also gets a BLK name
  // below.
  Devices.FileSystem(u"PciRoot(0x0)/Pci(0x9,0x0)", true);
  ASSERT_EQ(ShellCommandRebuildMappings(), EFI_SUCCESS);

  // Unlike ShellCommandFindMapping, this member accepts a name without its colon.
  CONST EFI_DEVICE_PATH_PROTOCOL *Mapped = mShellProtocol.GetDevicePathFromMap(u"fs0");
  ASSERT_NE(Mapped, nullptr);
  // Both spellings return the same pointer, so the result is one shared path and not a fresh copy;
  // the test does not free it.
  EXPECT_EQ(mShellProtocol.GetDevicePathFromMap(u"FS0:"), Mapped);
  EXPECT_EQ(DeviceHandles::Text(Mapped), kFirst);
  EXPECT_EQ(mShellProtocol.GetDevicePathFromMap(u""), nullptr);
  EXPECT_EQ(mShellProtocol.GetDevicePathFromMap(u"fs9"), nullptr);

  // Every name of a device, in list order; the caller's pointer stops at the end of the first instance.
  EFI_DEVICE_PATH_PROTOCOL *Both = Devices.Path(u"PciRoot(0x0)/Pci(0x9,0x0)");
  // The member moves the pointer it is given, so a copy is passed and Both keeps the start of the
  // path.
  EFI_DEVICE_PATH_PROTOCOL *Cursor = Both;
  EXPECT_EQ(Given(mShellProtocol.GetMapFromDevicePath(&Cursor)), u"FS2:;F3:;BLK1:");
  // The path has two nodes, PciRoot and Pci, so two steps from its start lead to the end node.
  EXPECT_EQ(Cursor, DevicePathNextNode(DevicePathNextNode(Both)));
  EXPECT_TRUE(IsDevicePathEnd(Cursor));
  EFI_DEVICE_PATH_PROTOCOL *Unknown = Devices.Path(u"PciRoot(0x0)/Pci(0x7,0x0)");
  Cursor = Unknown;
  EXPECT_EQ(mShellProtocol.GetMapFromDevicePath(&Cursor), nullptr);
  // When no name matches, the caller's pointer stays at the start of the path.
  EXPECT_EQ(Cursor, Unknown);
  EXPECT_EQ(mShellProtocol.GetMapFromDevicePath(nullptr), nullptr);
}

TEST_F(MappingsTest, FilePathsToDevicePaths) {
  InstallStorage();
  ASSERT_EQ(ShellCommandRebuildMappings(), EFI_SUCCESS);
  const std::u16string Volume = kFirst;
  // Path is what the user would type, Expected the device path as text, with "(none)" for a null
  // result. "FS0:" alone still gets an empty file-path node, seen as the closing slash. BLK0: is a
  // known name but has no file system, and paths without a drive fail while no directory is
  // current.
  struct Case {
    const char16_t *Path;
    std::u16string Expected;
  } const WithoutCurrentDirectory[] = {
      {u"fs0:\\", Volume + u"/\\"}, {u"FS0:", Volume + u"/"},
      {u"fs0:x", Volume + u"/x"},   {u"fs0:\\efi\\boot", Volume + u"/\\efi\\boot"},
      {u"fs9:\\", u"(none)"},       {u"blk0:\\", u"(none)"},
      {u"relative", u"(none)"},     {u"\\rooted", u"(none)"},
  };
  auto Check = [](const auto &Cases) {
    for (const Case &Each : Cases) {
      // Copies each char16_t to a char for the trace, which suits these plain ASCII paths.
      SCOPED_TRACE(std::string(Each.Path, Each.Path + std::char_traits<char16_t>::length(Each.Path)));
      EFI_DEVICE_PATH_PROTOCOL *Result = mShellProtocol.GetDevicePathFromFilePath(Each.Path);
      EXPECT_EQ(DeviceHandles::Text(Result), Each.Expected);
      if (Result != nullptr) {
        // The resulting path is built in pool memory for the caller, who has to free it.
        PoolFree(Result);
      }
    }
  };
  Check(WithoutCurrentDirectory);
  EXPECT_EQ(mShellProtocol.GetDevicePathFromFilePath(nullptr), nullptr);

  // From here on a path without a drive has a base, so the two kinds that failed above now
  // succeed.
  ASSERT_EQ(mShellProtocol.SetCurDir(nullptr, u"fs0:\\dir\\sub"), EFI_SUCCESS);
  // A relative path is appended to the current directory and a rooted one keeps only the drive.
  // The ".." stays in the result: the texts are joined and not simplified.
  const Case FromCurrentDirectory[] = {
      {u"x", Volume + u"/\\dir\\sub\\x"},
      {u"\\x", Volume + u"/\\x"},
      {u"..\\x", Volume + u"/\\dir\\sub\\..\\x"},
  };
  Check(FromCurrentDirectory);
}

TEST_F(MappingsTest, DevicePathsToFilePaths) {
  InstallStorage();
  ASSERT_EQ(ShellCommandRebuildMappings(), EFI_SUCCESS);
  const std::u16string Volume = kFirst;
  // A slash in Path starts a new file-path node. Nodes are joined with exactly one backslash,
  // whether or not the first one already ends in it, so both "\efi" + "boot" and "\efi\" + "boot"
  // give "FS0:\efi\boot". A node of another type behind the file path, or a device without a file
  // system, gives no result. Of a volume's two names the first in list order is used.
  struct Case {
    std::u16string Path;
    std::u16string Expected;
  } const Cases[] = {
      {Volume + u"/\\efi/boot", u"FS0:\\efi\\boot"},
      {Volume + u"/\\efi\\/boot", u"FS0:\\efi\\boot"},
      {Volume + u"/\\", u"FS0:\\"},
      {Volume, u"FS0:"},
      {std::u16string(kSecond) + u"/x", u"FS1:\\x"},
      {Volume + u"/\\efi/Pci(0x0,0x0)", u"(none)"},
      {std::u16string(kDisk) + u"/\\x", u"(none)"},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(std::string(Each.Path.begin(), Each.Path.end()));
    EXPECT_EQ(TakePoolString(mShellProtocol.GetFilePathFromDevicePath(Devices.Path(Each.Path))), Each.Expected);
  }
  EXPECT_EQ(mShellProtocol.GetFilePathFromDevicePath(nullptr), nullptr);
}

TEST_F(MappingsTest, CurrentDirectories) {
  // Before any mapping exists, a named drive cannot be found and there is no current directory to
  // report.
  EXPECT_EQ(mShellProtocol.SetCurDir(nullptr, u"fs0:"), EFI_NOT_FOUND);
  EXPECT_EQ(mShellProtocol.GetCurDir(nullptr), nullptr);
  InstallStorage();
  ASSERT_EQ(ShellCommandRebuildMappings(), EFI_SUCCESS);
  // The rows build on one another, so their order matters: each holds one call, its status and
  // then the cwd variable and both drives' directories. Setting a directory on FS0: while FS1: is
  // current changes Fs0 alone; typing "fs0:" later makes that directory current. The name "c" on a
  // drive at "\a\b" gives "\c", so a bare name counts from the root. Rows that fail repeat the
  // values of the row before.
  struct Step {
    const char16_t *FileSystem;
    const char16_t *Dir;
    EFI_STATUS Status;
    std::u16string Cwd, Fs0, Fs1;
  } const Steps[] = {
      // No current mapping yet: a directory without a drive has nowhere to go.
      {nullptr, u"\\dir", EFI_NOT_FOUND, u"(unset)", u"FS0:", u"FS1:"},
      {nullptr, u"fs1:\\a\\b\\", EFI_SUCCESS, u"FS1:\\a\\b", u"FS0:", u"FS1:\\a\\b"},
      {u"fs0:", u"x", EFI_SUCCESS, u"FS1:\\a\\b", u"FS0:\\x", u"FS1:\\a\\b"},
      {u"fs0:", u"\\y/z", EFI_SUCCESS, u"FS1:\\a\\b", u"FS0:\\y\\z", u"FS1:\\a\\b"},
      {nullptr, u"fs0:", EFI_SUCCESS, u"FS0:\\y\\z", u"FS0:\\y\\z", u"FS1:\\a\\b"},
      {nullptr, u"FS1:", EFI_SUCCESS, u"FS1:\\a\\b", u"FS0:\\y\\z", u"FS1:\\a\\b"},
      {u"fs1:", u"c", EFI_SUCCESS, u"FS1:\\c", u"FS0:\\y\\z", u"FS1:\\c"},
      {nullptr, u"\\d\\.\\e\\..", EFI_SUCCESS, u"FS1:\\d", u"FS0:\\y\\z", u"FS1:\\d"},
      {nullptr, u"fs1:\\", EFI_SUCCESS, u"FS1:", u"FS0:\\y\\z", u"FS1:"},
      {nullptr, u"fs9:\\", EFI_NOT_FOUND, u"FS1:", u"FS0:\\y\\z", u"FS1:"},
      {u"fs0:", u"fs1:\\a", EFI_INVALID_PARAMETER, u"FS1:", u"FS0:\\y\\z", u"FS1:"},
      {u"fs9:", u"a", EFI_INVALID_PARAMETER, u"FS1:", u"FS0:\\y\\z", u"FS1:"},
      {nullptr, nullptr, EFI_INVALID_PARAMETER, u"FS1:", u"FS0:\\y\\z", u"FS1:"},
  };
  for (const Step &Each : Steps) {
    SCOPED_TRACE(&Each - Steps);
    EXPECT_EQ(mShellProtocol.SetCurDir(Each.FileSystem, Each.Dir), Each.Status);
    EXPECT_EQ(Variable(u"cwd"), Each.Cwd);
    EXPECT_EQ(Given(mShellProtocol.GetCurDir(u"fs0:")), Each.Fs0);
    EXPECT_EQ(Given(mShellProtocol.GetCurDir(u"fs1:")), Each.Fs1);
  }
  // Without a drive name the answer is the directory of the current drive, which the last
  // successful row left at the root of FS1:.
  EXPECT_EQ(Given(mShellProtocol.GetCurDir(nullptr)), u"FS1:");
  EXPECT_EQ(mShellProtocol.GetCurDir(u"fs9:"), nullptr);
}

TEST_F(MappingsTest, SetMapAddsAndRemovesSingleNames) {
  InstallStorage();
  ASSERT_EQ(ShellCommandRebuildMappings(), EFI_SUCCESS);
  // A name without a colon is refused as malformed, while a well-formed but unknown name, two
  // lines below, is reported as not found.
  EXPECT_EQ(mShellProtocol.SetMap(nullptr, u"fs9"), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShellProtocol.SetMap(nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShellProtocol.SetMap(nullptr, u"fs9:"), EFI_NOT_FOUND);
  // The path is well formed, but no device on this machine has it.
  EXPECT_EQ(mShellProtocol.SetMap(Devices.Path(u"PciRoot(0x0)/Pci(0x7,0x0)"), u"none:"), EFI_INVALID_PARAMETER);

  // A new name for a volume and one for a disk, then a name taken over by another device.
  EXPECT_EQ(mShellProtocol.SetMap(Devices.Path(std::u16string(kFirst) + u"/\\efi"), u"boot:"), EFI_SUCCESS);
  EXPECT_EQ(mShellProtocol.SetMap(Devices.Path(kDisk), u"disk:"), EFI_SUCCESS);
  // The old FS0: entry is removed and the new one goes to the end of the list: five entries from
  // the rebuild, less one, plus three, make seven.
  EXPECT_EQ(mShellProtocol.SetMap(Devices.Path(kSecond), u"FS0:"), EFI_SUCCESS);
  EXPECT_EQ(Mappings(),
            (std::vector<std::u16string>{std::u16string(u"HD0b:=") + kFirst, std::u16string(u"FS1:=") + kSecond,
                                         std::u16string(u"HD1b:=") + kSecond, std::u16string(u"BLK0:=") + kDisk,
                                         std::u16string(u"boot:=") + kFirst + u"/\\efi",
                                         std::u16string(u"disk:=") + kDisk, std::u16string(u"FS0:=") + kSecond}));
  // Removal ignores case too: "DISK:" takes away the name added as "disk:".
  EXPECT_EQ(mShellProtocol.SetMap(nullptr, u"DISK:"), EFI_SUCCESS);
  EXPECT_EQ(mShellProtocol.GetDevicePathFromMap(u"disk:"), nullptr);
  // SetMap leaves the search path as the rebuild wrote it, even though FS0: now means another
  // volume.
  EXPECT_EQ(Variable(u"path"), kPathOfBoth);
}

TEST_F(MappingsTest, VolumeRoots) {
  InstallStorage();
  ASSERT_EQ(ShellCommandRebuildMappings(), EFI_SUCCESS);
  SHELL_FILE_HANDLE Root = nullptr;
  // The path goes on past the volume to "\efi", yet what is opened is the root of the volume.
  ASSERT_EQ(mShellProtocol.OpenRoot(Devices.Path(std::u16string(kFirst) + u"/\\efi"), &Root), EFI_SUCCESS);
  ASSERT_NE(Root, nullptr);
  // The open-file table records the root under the volume's names, joined in list order.
  EXPECT_EQ(Given(OpenFileTableGetPath(Root)), u"FS0:;HD0b:");
  // The entry is taken out before the file is closed, so the table does not keep a handle that no
  // longer exists.
  EXPECT_TRUE(OpenFileTableRemove(Root));
  static_cast<EFI_FILE_PROTOCOL *>(Root)->Close(static_cast<EFI_FILE_PROTOCOL *>(Root));

  // A volume nobody has named yet is opened, and not entered in the table.
  ShellCommandFreeMappings();
  // FirstVolume still carries its file system although its names were dropped, so opening by
  // handle needs no mapping.
  ASSERT_EQ(mShellProtocol.OpenRootByHandle(FirstVolume, &Root), EFI_SUCCESS);
  EXPECT_EQ(OpenFileTableGetPath(Root), nullptr);
  static_cast<EFI_FILE_PROTOCOL *>(Root)->Close(static_cast<EFI_FILE_PROTOCOL *>(Root));

  EXPECT_EQ(mShellProtocol.OpenRoot(Devices.Path(kFirst), nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShellProtocol.OpenRoot(Devices.Path(kDisk), &Root), EFI_NOT_FOUND);
  EXPECT_EQ(mShellProtocol.OpenRoot(nullptr, &Root), EFI_NOT_FOUND);
  // A disk with block I/O has no file system to open, whether it is given by path or by handle.
  EXPECT_EQ(mShellProtocol.OpenRootByHandle(Devices.BlockDevice(u"PciRoot(0x0)/Pci(0x8,0x0)"), &Root), EFI_NOT_FOUND);
  // The silent volume refuses to open: its answer is passed on.
  EXPECT_EQ(mShellProtocol.OpenRoot(Devices.Path(kSecond), &Root), EFI_UNSUPPORTED);
}

TEST_F(MappingsTest, MalformedDevicePathsReachNothing) {
  InstallStorage();
  ASSERT_EQ(ShellCommandRebuildMappings(), EFI_SUCCESS);
  // The volume's path, then a file-path node whose length of 0 would never end a walk.
  EFI_DEVICE_PATH_PROTOCOL *Volume = Devices.Path(kFirst);
  // GetDevicePathSize counts the end node, so its 4 bytes are taken off and the bad node follows
  // directly on the partition node.
  std::vector<UINT8> Bytes(GetDevicePathSize(Volume) - END_DEVICE_PATH_LENGTH);
  std::memcpy(Bytes.data(), Volume, Bytes.size());
  Bytes.insert(Bytes.end(), {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, 0, 0, END_DEVICE_PATH_TYPE,
                             END_ENTIRE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH, 0});
  // Points into Bytes, which must not grow or go away while the pointer is in use.
  auto *Malformed = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data());
  EXPECT_EQ(mShellProtocol.GetFilePathFromDevicePath(Malformed), nullptr);
  EFI_DEVICE_PATH_PROTOCOL *Cursor = Malformed;
  EXPECT_EQ(mShellProtocol.GetMapFromDevicePath(&Cursor), nullptr);
  // As a mapping the path is an invalid parameter; the lookups around it report that nothing was
  // found.
  EXPECT_EQ(mShellProtocol.SetMap(Malformed, u"bad:"), EFI_INVALID_PARAMETER);
  SHELL_FILE_HANDLE Root = nullptr;
  EXPECT_EQ(mShellProtocol.OpenRoot(Malformed, &Root), EFI_NOT_FOUND);
}

// After each line a current directory that cannot be opened (the silent volume's root) is forgotten.
TEST_F(MappingsTest, ATypedDriveBecomesTheCurrentOne) {
  InstallStorage();
  // The directory has to exist on the host, or it could not be opened and would be forgotten after
  // the first line.
  std::filesystem::create_directories(Directory / "efi");
  ASSERT_EQ(ShellCommandRebuildMappings(), EFI_SUCCESS);
  // Running a line can print messages, and their texts are looked up in this package.
  ShellInfoObject.HiiHandle = ShellPublishStrings(Machine.FirmwareImage());
  ASSERT_NE(ShellInfoObject.HiiHandle, nullptr);
  // Gives FS0: a directory without making it the current drive; the second line below shows that
  // it was kept.
  ASSERT_EQ(mShellProtocol.SetCurDir(u"fs0:", u"\\efi"), EFI_SUCCESS);
  // HD0b: and FS0: name the same volume but hold separate directories, so "hd0b:" starts at the
  // root and "FS0:" returns to "\efi". The unknown "fs9:" changes nothing, and "fs1:" selects the
  // volume that cannot be opened, so cwd ends up unset.
  struct Line {
    const char16_t *Typed;
    std::u16string Cwd;
  } const Lines[] = {{u"hd0b:", u"HD0b:"}, {u"FS0:", u"FS0:\\efi"}, {u"fs9:", u"FS0:\\efi"}, {u"fs1:", u"(unset)"}};
  for (const Line &Each : Lines) {
    SCOPED_TRACE(&Each - Lines);
    // The call itself succeeds for the unknown drive too.
    EXPECT_EQ(ShellRunCommandLine(Each.Typed, nullptr), EFI_SUCCESS);
    EXPECT_EQ(Variable(u"cwd"), Each.Cwd);
  }
  EXPECT_EQ(gShellActiveMapping, nullptr);
  HiiUnpublishPackageList(ShellInfoObject.HiiHandle);
}

}  // namespace
