// What the protocol name table shows of a protocol instance: device paths short (their last 28 characters once
// longer than 30) and long.
#include <string>
#include <tuple>
#include <vector>

#include <Library/UefiBootServicesTableLib.h>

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

}  // namespace
