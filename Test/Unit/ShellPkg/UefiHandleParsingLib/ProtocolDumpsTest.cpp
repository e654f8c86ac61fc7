// What the protocol name table shows of a protocol instance: device paths short (their last 28 characters once
// longer than 30) and long.
#include <string>
#include <tuple>
#include <vector>

#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/DriverSupportedEfiVersion.h>
#include <Protocol/PartitionInfo.h>

#include "DeviceHandles.h"
#include "HandleParsingFixture.h"
#include "PoolString.h"

namespace {

using ProtocolDumpsTest = HandleParsingFixture;

TEST_F(ProtocolDumpsTest, DevicePathsShortAndLong) {
  DeviceHandles Devices;
  constexpr char16_t kThirty[] = u"PciRoot(0x123456)/Pci(0x1,0x0)";
  constexpr char16_t kThirtyOne[] = u"PciRoot(0x1234567)/Pci(0x1,0x0)";
  static_assert(sizeof(kThirty) / sizeof(char16_t) - 1 == 30 && sizeof(kThirtyOne) / sizeof(char16_t) - 1 == 31);
  EFI_HANDLE Thirty = Devices.BlockDevice(kThirty);
  EFI_HANDLE ThirtyOne = Devices.BlockDevice(kThirtyOne);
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
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Thirty, &gEfiLoadedImageDevicePathProtocolGuid, TRUE)),
            std::u16string(u"  ") + kThirtyOne);
  EXPECT_EQ(HandleParsingDumpProtocol(ThirtyOne, &gEfiLoadedImageDevicePathProtocolGuid, TRUE), nullptr);
  EXPECT_EQ(HandleParsingDumpProtocol(Thirty, &gEfiBlockIoProtocolGuid, TRUE), nullptr);
}

EFI_HANDLE WithProtocol(EFI_GUID *Guid, void *Interface) {
  EFI_HANDLE Handle = nullptr;
  EXPECT_EQ(gBS->InstallProtocolInterface(&Handle, Guid, EFI_NATIVE_INTERFACE, Interface), EFI_SUCCESS);
  return Handle;
}

// A block device shows its media in the long form only, its size in bytes with thousands separators; the driver
// is first asked to read nothing.
TEST_F(ProtocolDumpsTest, BlockDeviceMedia) {
  static UINTN Reads = 0;
  EFI_BLOCK_IO_MEDIA Media = {};
  Media.MediaId = 0x2A;
  Media.BlockSize = 512;
  Media.LastBlock = 0x3FF;
  Media.MediaPresent = TRUE;
  EFI_BLOCK_IO_PROTOCOL BlockIo = {};
  BlockIo.Media = &Media;
  BlockIo.ReadBlocks = [](EFI_BLOCK_IO_PROTOCOL *, UINT32, EFI_LBA, UINTN Size, VOID *Buffer) {
    Reads += Size == 0 && Buffer == nullptr ? 1 : 100;
    return EFI_SUCCESS;
  };
  EFI_HANDLE Disk = WithProtocol(&gEfiBlockIoProtocolGuid, &BlockIo);
  EXPECT_EQ(HandleParsingDumpProtocol(Disk, &gEfiBlockIoProtocolGuid, FALSE), nullptr);
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Disk, &gEfiBlockIoProtocolGuid, TRUE)),
            u"  Fixed MId:%H2A%N bsize %H200%N, lblock 3FF (524,288), raw rw !cached");
  Media.RemovableMedia = TRUE;
  Media.LogicalPartition = TRUE;
  Media.ReadOnly = TRUE;
  Media.WriteCaching = TRUE;
  Media.MediaPresent = FALSE;
  EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Disk, &gEfiBlockIoProtocolGuid, TRUE)),
            u"  Removable not-present MId:%H2A%N bsize %H200%N, lblock 3FF (524,288), partition ro cached");
  EXPECT_EQ(Reads, 2u);
}

TEST_F(ProtocolDumpsTest, PartitionKindsAndSpecVersion) {
  EFI_PARTITION_INFO_PROTOCOL Partition = {};
  EFI_HANDLE PartitionHandle = WithProtocol(&gEfiPartitionInfoProtocolGuid, &Partition);
  const std::vector<std::tuple<UINT32, UINT8, std::u16string>> Cases = {
      {PARTITION_TYPE_GPT, 1, u"  Partition Type       : GPT\r\n  EFI System Partition : Yes"},
      {PARTITION_TYPE_MBR, 0, u"  Partition Type       : MBR\r\n  EFI System Partition : No"},
      {PARTITION_TYPE_OTHER, 2, u"  Partition Type       : Other\r\n  EFI System Partition : No"},
      {3, 1, u"(none)"},
  };
  for (const auto &[Type, System, Text] : Cases) {
    Partition.Type = Type;
    Partition.System = System;
    EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(PartitionHandle, &gEfiPartitionInfoProtocolGuid, TRUE)),
              Text);
  }
  EXPECT_EQ(HandleParsingDumpProtocol(PartitionHandle, &gEfiPartitionInfoProtocolGuid, FALSE), nullptr);

  EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL Version = {sizeof(Version), 0x00020046};
  EFI_HANDLE Driver = WithProtocol(&gEfiDriverSupportedEfiVersionProtocolGuid, &Version);
  for (BOOLEAN Verbose : {FALSE, TRUE}) {
    EXPECT_EQ(TakePoolString(HandleParsingDumpProtocol(Driver, &gEfiDriverSupportedEfiVersionProtocolGuid, Verbose)),
              u"0x00020046");
  }
}

}  // namespace
