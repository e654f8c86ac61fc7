// The shell protocol's names: devices named by their drivers (or a parent's) or by their device paths, and GUIDs
// named both ways with the names other images register.
#include <string>
#include <tuple>
#include <vector>

#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/HandleParsingLib.h>
#include <Protocol/BlockIo.h>

#include "DriverModelHandles.h"
#include "PoolString.h"
#include "Shell.h"
#include "ShellFixture.h"

namespace {

// Runs the shell protocol's naming members against devices and GUIDs that each test sets up for
// itself. The fixture supplies the machine and a cleared ShellInfoObject and, when a test ends,
// releases what the shell and the handle-parsing library still hold.
class ProtocolNamesTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    ShellInfoObject = {};
    // Has to follow the clearing above, which would wipe the links of the list head.
    InitListHead(&ShellInfoObject.PendingFreeList);
  }
  void TearDown() override {
    ShellReleaseBufferList(&ShellInfoObject.PendingFreeList);
    // No image is unloaded in a test, so the library's destructor is called by hand, while the
    // machine whose tables it is given still exists.
    HandleParsingLibDestructor(Machine.FirmwareImage(), Machine.SystemTable());
    ShellFixture::TearDown();
  }
};

TEST_F(ProtocolNamesTest, DeviceNamesFromDriversElseFromDevicePaths) {
  DeviceHandles Devices;
  DriverModelHandles Model(Devices);
  // This device has a path but no driver, which makes it the case for falling back from one kind
  // of name to the other.
  EFI_HANDLE Plain = Devices.BlockDevice(u"PciRoot(0x0)/Pci(0x5,0x0)");
  constexpr EFI_SHELL_DEVICE_NAME_FLAGS kComponent = EFI_DEVICE_NAME_USE_COMPONENT_NAME;
  constexpr EFI_SHELL_DEVICE_NAME_FLAGS kPath = EFI_DEVICE_NAME_USE_DEVICE_PATH;
  // An array and not a literal, because the member takes the language as a non-const CHAR8
  // pointer.
  char English[] = "en-US";
  // With both flags a driver's name wins and the device path is used if there is none. With the
  // component flag alone, a device without a driver is not found, and so is a driver handle
  // without a device path. No flag at all, or a null handle, is an invalid parameter.
  const std::vector<std::tuple<EFI_HANDLE, EFI_SHELL_DEVICE_NAME_FLAGS, CHAR8 *, EFI_STATUS, std::u16string>> Cases = {
      {Model.Controller, kComponent, nullptr, EFI_SUCCESS, u"Widget controller"},
      {Model.Controller, kComponent | kPath, English, EFI_SUCCESS, u"Widget controller"},
      // No driver opened anything of the child's: the driver of its parent names it.
      {Model.Child, kComponent, nullptr, EFI_SUCCESS, u"Widget controller child"},
      {Model.Controller, kPath, nullptr, EFI_SUCCESS, u"PciRoot(0x0)/Pci(0x4,0x0)"},
      {Plain, kComponent | kPath, nullptr, EFI_SUCCESS, u"PciRoot(0x0)/Pci(0x5,0x0)"},
      {Plain, kComponent, nullptr, EFI_NOT_FOUND, u"(none)"},
      {Model.Driver, kPath, nullptr, EFI_NOT_FOUND, u"(none)"},
      {Plain, 0, nullptr, EFI_INVALID_PARAMETER, u"(none)"},
      {nullptr, kPath, nullptr, EFI_INVALID_PARAMETER, u"(none)"},
  };
  for (const auto &[Device, Flags, Language, Status, Name] : Cases) {
    SCOPED_TRACE(std::string(Name.begin(), Name.end()));
    // Starts as null in each round, so a failing call that stores nothing reads as "(none)" and no
    // earlier name can pass for its result.
    CHAR16 *Found = nullptr;
    EXPECT_EQ(mShellProtocol.GetDeviceName(Device, Flags, Language, &Found), Status);
    EXPECT_EQ(TakePoolString(Found), Name);
  }
  // The parent's driver was asked about the child.
  EXPECT_EQ(Model.Names.AskedController, Model.Controller);
  EXPECT_EQ(Model.Names.AskedChild, Model.Child);
  EXPECT_EQ(mShellProtocol.GetDeviceName(Plain, kPath, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(ProtocolNamesTest, GuidNamesBothWaysAndRegistered) {
  // The names come back as pointers to constant text, and the test does not free them.
  CONST CHAR16 *Name = nullptr;
  ASSERT_EQ(mShellProtocol.GetGuidName(&gEfiBlockIoProtocolGuid, &Name), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Name), u"BlockIO");
  EFI_GUID Guid = {};
  // The table's spelling is "BlockIO"; the search by name ignores case.
  ASSERT_EQ(mShellProtocol.GetGuidFromName(u"BLOCKIO", &Guid), EFI_SUCCESS);
  EXPECT_TRUE(GuidEquals(&Guid, &gEfiBlockIoProtocolGuid));

  constexpr EFI_GUID kWidget = {0x0badf00d, 0x3333, 0x4444, {1, 1, 2, 2, 3, 3, 4, 4}};
  // Both directions must fail before the registration, or the successes further down would prove
  // nothing.
  EXPECT_EQ(mShellProtocol.GetGuidName(&kWidget, &Name), EFI_NOT_FOUND);
  EXPECT_EQ(mShellProtocol.GetGuidFromName(u"WidgetIo", &Guid), EFI_NOT_FOUND);
  ASSERT_EQ(mShellProtocol.RegisterGuidName(&kWidget, u"WidgetIo"), EFI_SUCCESS);
  // A GUID that already has a name is refused, even when the name is the same.
  EXPECT_EQ(mShellProtocol.RegisterGuidName(&kWidget, u"WidgetIo"), EFI_ACCESS_DENIED);
  ASSERT_EQ(mShellProtocol.GetGuidName(&kWidget, &Name), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Name), u"WidgetIo");
  // A registered name is also found in another case, just like a built-in one.
  ASSERT_EQ(mShellProtocol.GetGuidFromName(u"widgetio", &Guid), EFI_SUCCESS);
  EXPECT_TRUE(GuidEquals(&Guid, &kWidget));

  EXPECT_EQ(mShellProtocol.GetGuidName(nullptr, &Name), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShellProtocol.GetGuidName(&kWidget, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShellProtocol.GetGuidFromName(nullptr, &Guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShellProtocol.GetGuidFromName(u"BlockIO", nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
