// Handle lists by protocol, on a host machine's protocol database.
#include <vector>

#include <Library/HandleParsingLib.h>

#include "DeviceHandles.h"
#include "ShellFixture.h"

namespace {

using HandleListsTest = ShellFixture;

// Checks which handles are listed for one protocol, for several and for all, and in what order.
// Listed walks a list up to its closing NULL, frees it and returns the handles for comparison, so
// each list can be read only once. It turns NULL into an empty vector, so the tests compare with
// nullptr directly where no list at all is expected.
std::vector<EFI_HANDLE> Listed(EFI_HANDLE *Handles) {
  std::vector<EFI_HANDLE> Result;
  for (EFI_HANDLE *Each = Handles; Each != nullptr && *Each != nullptr; ++Each) {
    Result.push_back(*Each);
  }
  if (Handles != nullptr) {
    PoolFree(Handles);
  }
  return Result;
}

TEST_F(HandleListsTest, HandlesWithAProtocolInTheFirmwaresOrder) {
  DeviceHandles Devices;
  // Created first although its path has the higher device number, so the expected order cannot
  // come from sorting paths.
  EFI_HANDLE Disk = Devices.BlockDevice(u"PciRoot(0x0)/Pci(0x2,0x0)");
  EFI_HANDLE Volume = Devices.FileSystem(u"PciRoot(0x0)/Pci(0x1,0x0)", true);
  EXPECT_EQ(Listed(HandleParsingHandlesWithProtocol(&gEfiBlockIoProtocolGuid)),
            (std::vector<EFI_HANDLE>{Disk, Volume}));
  EXPECT_EQ(Listed(HandleParsingHandlesWithProtocol(&gEfiSimpleFileSystemProtocolGuid)),
            (std::vector<EFI_HANDLE>{Volume}));
  EFI_GUID Unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(HandleParsingHandlesWithProtocol(&Unknown), nullptr);

  // NULL asks for every handle of the database.
  UINTN Count = 0;
  EFI_HANDLE *All = nullptr;
  ASSERT_EQ(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &All), EFI_SUCCESS);
  // Copies the handles before the firmware's buffer is freed.
  const std::vector<EFI_HANDLE> Expected(All, All + Count);
  PoolFree(All);
  EXPECT_EQ(Listed(HandleParsingHandlesWithProtocol(nullptr)), Expected);
}

// A handle with several of the protocols is listed once, where it first occurs.
TEST_F(HandleListsTest, HandlesWithAnyOfSeveralProtocols) {
  DeviceHandles Devices;
  EFI_HANDLE Disk = Devices.BlockDevice(u"PciRoot(0x0)/Pci(0x2,0x0)");
  EFI_HANDLE Volume = Devices.FileSystem(u"PciRoot(0x0)/Pci(0x1,0x0)", true);
  EFI_GUID Unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The file system protocol comes first, so Volume precedes Disk. Block I/O then adds only Disk,
  // and the repeated GUID adds nothing. The closing NULL ends the array.
  const EFI_GUID *Storage[] = {&gEfiSimpleFileSystemProtocolGuid, &Unknown, &gEfiBlockIoProtocolGuid,
                               &gEfiSimpleFileSystemProtocolGuid, nullptr};
  EXPECT_EQ(Listed(HandleParsingHandlesWithProtocols(Storage)), (std::vector<EFI_HANDLE>{Volume, Disk}));
  const EFI_GUID *Nothing[] = {&Unknown, nullptr};
  EXPECT_EQ(HandleParsingHandlesWithProtocols(Nothing), nullptr);
}

}  // namespace
