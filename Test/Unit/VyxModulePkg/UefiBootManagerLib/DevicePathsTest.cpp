// The partition cache and the instance helpers, the memory-type rule, and descriptions of boot devices.
#include <Library/BaseLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/LoadFile.h>
#include <Protocol/SimpleTextOut.h>

#include "BmMemoryTypes.h"
#include "BootManagerMachine.h"
#include "PoolString.h"

namespace {

using DevicePathsTest = BootManagerTest;

// A PCI node for device N, then a hard-disk node of partition N, then the end.
Bytes PartitionPath(UINT8 N) {
  // This node is 6 bytes long, so the disk node starts at offset 6, which the other tests rely on.
  Bytes Path = {0x01, 0x01, 0x06, 0x00, 0x00, N};
  // Starting from zeros also sets the high byte of the node's length and the unused start and size
  // fields.
  Bytes Disk(42, 0);
  Disk[0] = 0x04;
  Disk[1] = 0x01;
  Disk[2] = 42;
  Disk[4] = N;      // partition number
  Disk[24] = 0xA0;  // signature
  // The signature varies with N as well, so two of these partitions differ in both values that
  // identify them.
  Disk[24 + 15] = N;
  Disk[40] = 2;  // GPT
  Disk[41] = 2;  // GUID signature
  Path.insert(Path.end(), Disk.begin(), Disk.end());
  Path.insert(Path.end(), {0x7F, 0xFF, 0x04, 0x00});
  return Path;
}

// The result points into the vector, which must stay alive and unchanged in size while it is used.
EFI_DEVICE_PATH_PROTOCOL *AsPath(Bytes &Path) {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path.data());
}

// The partition numbers of a cache's instances, in order.
std::vector<int> CachedPartitions(EFI_DEVICE_PATH_PROTOCOL *Cache) {
  std::vector<int> Numbers;
  EFI_DEVICE_PATH_PROTOCOL *Walk = Cache;
  while (Walk != nullptr) {
    UINTN Size = 0;
    // Returns a pool copy of the next instance and moves Walk past it, or to null after the last.
    // The copy is freed below, and the cache itself is not changed.
    EFI_DEVICE_PATH_PROTOCOL *Instance = NextDevicePathInstance(&Walk, &Size);
    if (Instance == nullptr) {
      break;
    }
    // Skips the 6-byte PCI node and reads the low byte of the partition number, at 4 in the disk
    // node.
    Numbers.push_back(reinterpret_cast<UINT8 *>(Instance)[6 + 4]);
    PoolFree(Instance);
  }
  return Numbers;
}

TEST_F(DevicePathsTest, TheCacheKeepsTwelvePartitionsNewestFirst) {
  EFI_DEVICE_PATH_PROTOCOL *Cache = nullptr;
  // One more than the cache holds, so partition 1, the oldest, drops out. Each Path dies at the
  // end of its round, so the cache must keep copies and not pointers.
  for (UINT8 N = 1; N <= 13; ++N) {
    Bytes Path = PartitionPath(N);
    PutPartitionInCache(&Cache, AsPath(Path));
  }
  EXPECT_EQ(CachedPartitions(Cache), (std::vector<int>{13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
  Bytes Again = PartitionPath(7);
  // A partition already in the cache moves to the front instead of appearing twice, so nothing
  // drops off the end.
  PutPartitionInCache(&Cache, AsPath(Again));
  EXPECT_EQ(CachedPartitions(Cache), (std::vector<int>{7, 13, 12, 11, 10, 9, 8, 6, 5, 4, 3, 2}));
  EXPECT_TRUE(HasMatchingInstance(Cache, AsPath(Again)));
  // The result is a separate path and the cache stays allocated, hence the two frees at the end.
  EFI_DEVICE_PATH_PROTOCOL *Rest = RemoveMatchingInstances(Cache, AsPath(Again));
  EXPECT_EQ(CachedPartitions(Rest), (std::vector<int>{13, 12, 11, 10, 9, 8, 6, 5, 4, 3, 2}));
  EXPECT_FALSE(HasMatchingInstance(Rest, AsPath(Again)));
  PoolFree(Rest);
  PoolFree(Cache);
}

TEST_F(DevicePathsTest, PartitionsMatchByNumberAndSignature) {
  Bytes Three = PartitionPath(3);
  Bytes Other = PartitionPath(4);
  // Points at the disk node inside the path, past the PCI node; the function compares this single
  // node with whatever disk node the full path contains.
  auto *Node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Three.data() + 6);
  EXPECT_TRUE(PartitionNodeMatches(AsPath(Three), Node));
  EXPECT_FALSE(PartitionNodeMatches(AsPath(Other), Node));
  // A path without a disk node matches nothing.
  Bytes NoDisk = FilePathBytes(u"\\x");
  EXPECT_FALSE(PartitionNodeMatches(AsPath(NoDisk), Node));
}

// Usage above the previous figure grows by a quarter with the fraction dropped, so 50 gives 62,
// while 3 gives 4 and zero stays zero. Otherwise the previous figure stands: 60 with a usage of 50
// remains 60, although the grown value would be 62. With Defaults set, the previous 100 is ignored
// and 62 is taken.
TEST(MemoryTypes, NextPagesFollowUsage) {
  struct Case {
    UINT32 Previous, Current;
    bool Defaults;
    UINT32 Next;
  } const Cases[] = {
      {100, 50, false, 100}, {100, 50, true, 62}, {40, 50, false, 62},
      {2, 3, false, 4},      {0, 0, false, 0},    {60, 50, false, 60},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(NextMemoryTypePages(C.Previous, C.Current, C.Defaults), C.Next) << C.Previous << "/" << C.Current;
  }
}

// Leading spaces go and inner runs shrink to one, but a trailing space is kept. The reported
// length counts it and leaves out the NUL: 4 + 1 + 5 + 1 + 4 + 1 = 16.
TEST(Descriptions, SpacesCollapse) {
  CHAR16 Text[] = u"  Acme Flash  Disk ";
  UINTN Length = 0;
  EXPECT_EQ(std::u16string(CollapseSpaces(Text, &Length)), u"Acme Flash Disk ");
  EXPECT_EQ(Length, 16u);
}

// The protocol points at the Media member of the same object, so a FakeBlock must not be copied or
// moved once it is built.
struct FakeBlock {
  EFI_BLOCK_IO_MEDIA Media{};
  EFI_BLOCK_IO_PROTOCOL Protocol{};
  explicit FakeBlock(bool Removable) {
    Media.RemovableMedia = Removable;
    Media.BlockSize = 512;
    Protocol.Media = &Media;
  }
};

TEST_F(DevicePathsTest, DescriptionsFromThePath) {
  // PCI, SATA, end: a hard drive or an optical drive by its media.
  Bytes Sata = {0x01, 0x01, 0x06, 0x00, 0x00, 0x1F, 0x03, 0x12, 0x0A, 0x00,
                0,    0,    0xFF, 0xFF, 0,    0,    0x7F, 0xFF, 0x04, 0x00};
  // An ACPI node in place of PCI and SATA. It is tried with removable media, which shows that the
  // path decides here and the media alone does not make it an optical drive.
  Bytes Floppy = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x04, 0x06, 0, 0, 0, 0, 0x7F, 0xFF, 0x04, 0x00};
  Bytes Mac = {0x01, 0x01, 0x06, 0x00, 0x00, 0x02, 0x03, 0x0B, 0x25, 0x00, 0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC};
  // The MAC node declares 0x25 = 37 bytes after the 6-byte PCI node; the rest of its address field
  // is filled with zeros.
  Mac.resize(6 + 37, 0);
  Mac.insert(Mac.end(), {0x03, 0x14, 0x06, 0x00, 0x05, 0x00});  // VLAN 5
  Mac.insert(Mac.end(), {0x03, 0x0D, 0x3C, 0x00});              // IPv6
  // The node declares 60 bytes and its 4-byte header is already in place, so 56 zeros complete it.
  Mac.resize(Mac.size() + 0x3C - 4, 0);
  Mac.insert(Mac.end(), {0x03, 0x18, 0x04, 0x00, 0x7F, 0xFF, 0x04, 0x00});  // URI, end
  FakeBlock Fixed(false), Removable(true);
  EFI_LOAD_FILE_PROTOCOL LoadFile{};
  struct Case {
    Bytes *Path;
    EFI_GUID *Protocol;
    VOID *Interface;
    std::u16string Expected;
  } const Cases[] = {
      {&Sata, &gEfiBlockIoProtocolGuid, &Fixed.Protocol, u"UEFI Hard Drive"},
      {&Sata, &gEfiBlockIoProtocolGuid, &Removable.Protocol, u"UEFI DVD/CDROM"},
      {&Floppy, &gEfiBlockIoProtocolGuid, &Removable.Protocol, u"UEFI Floppy"},
      {&Mac, &gEfiLoadFileProtocolGuid, &LoadFile, u"UEFI HTTPv6 (MAC:001122AABBCC VLAN5)"},
  };
  for (const Case &C : Cases) {
    // A null handle makes the install call create a new one, so each case describes a device of
    // its own.
    EFI_HANDLE Handle = nullptr;
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&Handle, &gEfiDevicePathProtocolGuid, C.Path->data(), C.Protocol,
                                                     C.Interface, nullptr),
              EFI_SUCCESS);
    EXPECT_EQ(TakePoolString(GetBootDescription(Handle)), C.Expected);
    // The handle database keeps the pointers it was given, so the interfaces must be removed
    // before the local paths and fakes go out of scope.
    ASSERT_EQ(gBS->UninstallMultipleProtocolInterfaces(Handle, &gEfiDevicePathProtocolGuid, C.Path->data(), C.Protocol,
                                                       C.Interface, nullptr),
              EFI_SUCCESS);
  }
}

}  // namespace

namespace {

TEST_F(DevicePathsTest, AConsoleThatCannotConnectDropsOutOfItsVariable) {
  // A console handle whose path is a vendor node, and a second instance naming a device that is not there.
  Bytes Present = {0x01, 0x04, 0x14, 0x00, 1,  2,  3,  4,  5,    6,    7,    8,
                   9,    10,   11,   12,   13, 14, 15, 16, 0x7F, 0xFF, 0x04, 0x00};
  // Well formed, but no handle is installed with this path, so connecting it has to fail.
  Bytes Absent = {0x01, 0x01, 0x06, 0x00, 0x00, 0x1E, 0x7F, 0xFF, 0x04, 0x00};
  static EFI_SIMPLE_TEXT_OUTPUT_MODE Mode{};
  static EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Out{};
  Out.Mode = &Mode;
  EFI_HANDLE Console = nullptr;
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&Console, &gEfiDevicePathProtocolGuid, Present.data(),
                                                   &gEfiSimpleTextOutProtocolGuid, &Out, nullptr),
            EFI_SUCCESS);
  // The end node of the first path is cut off and replaced by an end-of-instance node, subtype 01
  // instead of FF. This makes one path with two instances; the second brings its own final end
  // node.
  Bytes Both(Present.begin(), Present.end() - 4);
  Both.insert(Both.end(), {0x7F, 0x01, 0x04, 0x00});
  Both.insert(Both.end(), Absent.begin(), Absent.end());
  Set(u"ConOut", Both);
  // The number selects the variable: 0 is ConIn, 1 is ConOut and 2 is ErrOut. One instance that
  // connects is enough for success.
  EXPECT_EQ(ConnectConsoleVariable(1), EFI_SUCCESS);
  // The variable is rewritten without the absent device, and what remains ends in a full end node
  // again, byte for byte the console's own path.
  EXPECT_EQ(Get(u"ConOut"), Present);
  // The absent ConIn is no console to connect.
  EXPECT_EQ(ConnectConsoleVariable(0), EFI_UNSUPPORTED);
  // A variable that is no path at all connects nothing and stays for the user to mend.
  Set(u"ErrOut", Bytes{0x7F, 0xFF});
  // Two bytes are less than the 4-byte header of a node, so no instance can be read from them.
  EXPECT_EQ(ConnectConsoleVariable(2), EFI_NOT_FOUND);
  EXPECT_EQ(Get(u"ErrOut"), (Bytes{0x7F, 0xFF}));
  // Present is a local vector, so the console must leave the handle database before the test
  // returns.
  ASSERT_EQ(gBS->UninstallMultipleProtocolInterfaces(Console, &gEfiDevicePathProtocolGuid, Present.data(),
                                                     &gEfiSimpleTextOutProtocolGuid, &Out, nullptr),
            EFI_SUCCESS);
}

}  // namespace
