/*
 * Runs images through load, start, exit and unload, and checks the handles, memory and messages
 * that result. Most of the work is done by the probe: its load options choose a mode, and the
 * status it returns or exits with tells the test what happened inside. RunProbe does the load and
 * start in one step, while tests that need the handle call Load and StartImage themselves. Zero
 * image and pool counts at the end show that nothing stayed behind.
 */
#include "ImageTest.h"

#include <Protocol/HiiPackageList.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace hostfw::test {
namespace {

class ImagesTest : public ImageTest {
 protected:
  ImagesTest() : ImageTest() {}
};

TEST_F(ImagesTest, LoadedImageDescribesTheLoad) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Load(probe, u"probe globals", &image), EFI_SUCCESS);
  const EFI_LOADED_IMAGE_PROTOCOL *loaded = LoadedImage(image);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Revision, EFI_LOADED_IMAGE_PROTOCOL_REVISION);
  EXPECT_EQ(loaded->ParentHandle, machine.FirmwareImage());
  EXPECT_EQ(loaded->SystemTable, st);
  // The memory types follow the kind of image: the probe is an application and gets loader types,
  // the driver below gets boot services types.
  EXPECT_EQ(loaded->ImageCodeType, EfiLoaderCode);
  EXPECT_EQ(loaded->ImageDataType, EfiLoaderData);
  EXPECT_NE(loaded->ImageBase, nullptr);
  EXPECT_GT(loaded->ImageSize, 0u);
  EXPECT_EQ(FilePathText(loaded->FilePath), std::u16string(u"\\image.efi"));
  VOID *devicePath = nullptr;
  EXPECT_EQ(bs->HandleProtocol(image, &gEfiLoadedImageDevicePathProtocolGuid, &devicePath), EFI_SUCCESS);
  EXPECT_NE(devicePath, nullptr);
  EXPECT_EQ(bs->UnloadImage(image), EFI_SUCCESS);  // never started: it just goes
  EXPECT_EQ(machine.Protocols().InterfaceOf(image, gEfiLoadedImageProtocolGuid), nullptr);
  // The handle went with its last protocol, so a second unload has nothing to act on.
  EXPECT_EQ(bs->UnloadImage(image), EFI_INVALID_PARAMETER);

  EFI_HANDLE driverImage = nullptr;
  ASSERT_EQ(Load(driver, u"", &driverImage), EFI_SUCCESS);
  EXPECT_EQ(LoadedImage(driverImage)->ImageCodeType, EfiBootServicesCode);
  EXPECT_EQ(bs->UnloadImage(driverImage), EFI_SUCCESS);
}

TEST_F(ImagesTest, UnloadTakesTheLoadedImageAwayEvenWhenAChildHoldsIt) {
  EFI_HANDLE image = nullptr;
  EFI_HANDLE agent = nullptr;
  EFI_HANDLE child = nullptr;
  ASSERT_EQ(Load(probe, u"probe globals", &image), EFI_SUCCESS);
  // These installs only serve to create two handles. The variable's own address stands in as the
  // interface, as nothing reads through it.
  ASSERT_EQ(bs->InstallProtocolInterface(&agent, G(kProtocolA), EFI_NATIVE_INTERFACE, &agent), EFI_SUCCESS);
  ASSERT_EQ(bs->InstallProtocolInterface(&child, G(kProtocolA), EFI_NATIVE_INTERFACE, &child), EFI_SUCCESS);
  VOID *interface = nullptr;
  // An open by a child controller would normally stand in the way of uninstalling the protocol;
  // unloading has to get past it.
  ASSERT_EQ(bs->OpenProtocol(image, &gEfiLoadedImageProtocolGuid, &interface, agent, child,
                             EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER),
            EFI_SUCCESS);
  EXPECT_EQ(bs->UnloadImage(image), EFI_SUCCESS);
  EXPECT_EQ(bs->HandleProtocol(image, &gEfiLoadedImageProtocolGuid, &interface), EFI_INVALID_PARAMETER);
}

TEST_F(ImagesTest, AnImagesPackageListIsOnItsHandle) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Load(probe, u"probe globals", &image), EFI_SUCCESS);
  VOID *interface = nullptr;
  ASSERT_EQ(bs->HandleProtocol(image, &gEfiHiiPackageListProtocolGuid, &interface), EFI_SUCCESS);
  const auto *list = static_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(interface);
  EXPECT_EQ(std::memcmp(&list->PackageListGuid, &kProbePackageListGuid, sizeof(EFI_GUID)), 0);
  // A 20-byte header, which is a 16-byte GUID and a 4-byte length, and the 4-byte end package.
  EXPECT_EQ(list->PackageLength, 24u);
  EXPECT_EQ(bs->UnloadImage(image), EFI_SUCCESS);

  EFI_HANDLE driverImage = nullptr;
  ASSERT_EQ(Load(driver, u"", &driverImage), EFI_SUCCESS);
  // Unsupported, and not an invalid parameter, because the handle is good and only lacks the
  // protocol.
  EXPECT_EQ(bs->HandleProtocol(driverImage, &gEfiHiiPackageListProtocolGuid, &interface), EFI_UNSUPPORTED);
  EXPECT_EQ(bs->UnloadImage(driverImage), EFI_SUCCESS);

  // A package list longer than its section is refused, not read past.
  std::vector<UINT8> damaged = probe;
  const auto *guid = reinterpret_cast<const UINT8 *>(&kProbePackageListGuid);
  // The list is found in the file by its GUID, which is the first field of the header.
  auto at = std::search(damaged.begin(), damaged.end(), guid, guid + sizeof(EFI_GUID));
  ASSERT_NE(at, damaged.end());
  // The length follows the 16 GUID bytes, low byte first. Filling its two low bytes turns 24 into
  // 65535, more than the section holds.
  at[16] = 0xFF;
  at[17] = 0xFF;
  EXPECT_EQ(Load(damaged, u"", &image), EFI_LOAD_ERROR);
}

TEST_F(ImagesTest, TwoLoadsOfOneFileHaveTheirOwnGlobals) {
  EFI_HANDLE first = nullptr;
  EFI_HANDLE second = nullptr;
  ASSERT_EQ(Load(probe, u"probe globals", &first), EFI_SUCCESS);
  ASSERT_EQ(Load(probe, u"probe globals", &second), EFI_SUCCESS);
  EXPECT_NE(LoadedImage(first)->ImageBase, LoadedImage(second)->ImageBase);
  // The probe returns its start counter. If the two loads shared their data, the second would
  // return 2.
  EXPECT_EQ(bs->StartImage(first, nullptr, nullptr), EFI_STATUS(1));
  EXPECT_EQ(bs->StartImage(second, nullptr, nullptr), EFI_STATUS(1));
  EXPECT_EQ(machine.GetImages().Count(), 0u);  // applications go when they return
}

TEST_F(ImagesTest, StartReturnsTheEntryStatusAndRefusesASecondStart) {
  EFI_HANDLE image = nullptr;
  // The probe sets the error bit on the count, and 14 with that bit is EFI_NOT_FOUND.
  ASSERT_EQ(Load(probe, u"probe status 14", &image), EFI_SUCCESS);
  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_NOT_FOUND);
  // The application was unloaded when it returned, so its handle is no longer valid.
  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->StartImage(nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(ImagesTest, ExitFromDeepInsideReturnsItsStatusAndData) {
  EFI_HANDLE image = nullptr;
  // A count of 5 puts six calls of ExitDeep on the stack, which Exit has to abandon.
  ASSERT_EQ(Load(probe, u"probe exit 5", &image), EFI_SUCCESS);
  UINTN size = 0;
  CHAR16 *data = nullptr;
  EXPECT_EQ(bs->StartImage(image, &size, &data), EFI_WARN_STALE_DATA);
  // Four letters and the terminator, at two bytes each.
  ASSERT_EQ(size, 10u);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::u16string(data), u"deep");
  // The exit data belongs to the starter, which frees it. The count of 0 below shows it was the
  // only block left.
  EXPECT_EQ(bs->FreePool(data), EFI_SUCCESS);
  EXPECT_EQ(machine.GetMemory().PoolBlocks(), 0u);
}

TEST_F(ImagesTest, NestedStartsUnwindOneLevelAtATime) {
  // Counts 3, 2, 1 and 0 make four images deep. The innermost exits with a warning and data; its
  // parent frees the data, and each level returns the status it got.
  EXPECT_EQ(RunProbe(u"probe nest 3"), EFI_WARN_STALE_DATA);
  EXPECT_EQ(machine.GetImages().Count(), 0u);
  EXPECT_EQ(machine.GetMemory().PoolBlocks(), 0u);
}

TEST_F(ImagesTest, AnImageThatExitsRaisedLeavesItsStarterAtItsLevel) {
  EXPECT_EQ(RunProbe(u"probe raise"), EFI_ABORTED);
  // The probe raised the level and never restored it, so StartImage has to.
  EXPECT_EQ(machine.GetEvents().Current(), TPL_APPLICATION);
  // RunProbe asks for no exit data, so the block the probe allocated for it must be freed on the
  // way out.
  EXPECT_EQ(machine.GetMemory().PoolBlocks(), 0u);
}

TEST_F(ImagesTest, ExitNeedsTheRunningImage) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Load(probe, u"probe globals", &image), EFI_SUCCESS);
  // The firmware image is a valid handle but not the image that is running.
  EXPECT_EQ(bs->Exit(machine.FirmwareImage(), EFI_SUCCESS, 0, nullptr), EFI_INVALID_PARAMETER);
  // An image that has not started is unloaded by Exit.
  EXPECT_EQ(bs->Exit(image, EFI_SUCCESS, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(machine.GetImages().Count(), 0u);
}

TEST_F(ImagesTest, AllocationFailureReachesTheImage) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Load(probe, u"probe alloc 5", &image), EFI_SUCCESS);
  // The limit is tied to the image's handle, so it is set after the load and before the start. The
  // probe asks for five buffers, so it runs into the limit.
  machine.Failures().FailImageAfter(image, 3);
  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_OUT_OF_RESOURCES);
  machine.Failures().FailNth(4);
  EXPECT_EQ(RunProbe(u"probe alloc 3"), EFI_SUCCESS);  // the 4th allocation is after the last
  machine.Failures().FailNth(3);
  EXPECT_EQ(RunProbe(u"probe alloc 3"), EFI_OUT_OF_RESOURCES);
  // The probe frees each buffer before it asks for the next, so a failure midway leaves nothing
  // allocated.
  EXPECT_EQ(machine.GetMemory().PoolBlocks(), 0u);
}

TEST_F(ImagesTest, ForeignFilesAreRefusedWithTheReason) {
  std::vector<std::string> messages;
  // Each refusal logs its reason, so the last message belongs to the load just tried.
  machine.SetLog([&](const std::string &message) { messages.push_back(message); });
  struct Case {
    std::vector<UINT8> bytes;
    EFI_STATUS status;
    const char *reason;
  };
  std::vector<UINT8> pe(0x200, 0);
  pe[0] = 'M';
  pe[1] = 'Z';
  // The field at 0x3C gives the offset of the PE header. There the signature is followed by the
  // machine number 0xAA64, low byte first.
  pe[0x3C] = 0x80;
  std::memcpy(pe.data() + 0x80, "PE\0\0\x64\xAA", 6);
  std::vector<UINT8> other = probe;
  other[18] = 183;  // e_machine: AArch64
  other[19] = 0;
  // 100 bytes keep the whole 64-byte ELF header, so the file is recognised, but the section
  // headers it points to are cut off.
  std::vector<UINT8> cut(probe.begin(), probe.begin() + 100);
  // A loadable segment that starts past the end of the file.
  std::vector<UINT8> far = probe;
  Elf64_Ehdr header;
  std::memcpy(&header, far.data(), sizeof header);
  for (UINT16 index = 0; index < header.e_phnum; ++index) {
    Elf64_Phdr segment;
    // The headers are copied out and back because the byte vector promises no alignment for them.
    // Only the first loadable segment is changed.
    std::memcpy(&segment, far.data() + header.e_phoff + index * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD) {
      segment.p_offset = far.size() + 4096;
      std::memcpy(far.data() + header.e_phoff + index * sizeof segment, &segment, sizeof segment);
      break;
    }
  }
  UINT8 nothing = 0;
  EFI_HANDLE empty = nullptr;
  // A non-null buffer of size 0 is an empty file. The null buffer without a path further down
  // means no source at all, hence the different status.
  EXPECT_EQ(bs->LoadImage(FALSE, machine.FirmwareImage(), nullptr, &nothing, 0, &empty), EFI_LOAD_ERROR);
  EXPECT_NE(messages.back().find("an empty file"), std::string::npos) << messages.back();
  const Case cases[] = {
      {far, EFI_LOAD_ERROR, "a segment that lies outside it"},
      {pe, EFI_UNSUPPORTED, "PE32+ image for AArch64"},
      {other, EFI_UNSUPPORTED, "for machine 183"},
      {{'#', '!', '/', 'b'}, EFI_LOAD_ERROR, "neither an ELF"},
      {cut, EFI_LOAD_ERROR, "section headers"},
  };
  for (const Case &c : cases) {
    // Load takes a vector it may modify, so the constant case is copied.
    std::vector<UINT8> bytes = c.bytes;
    EFI_HANDLE image = nullptr;
    EXPECT_EQ(Load(bytes, u"", &image), c.status) << c.reason;
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find(c.reason), std::string::npos) << messages.back();
  }
  EFI_HANDLE image = nullptr;
  EXPECT_EQ(bs->LoadImage(FALSE, machine.FirmwareImage(), nullptr, nullptr, 0, &image), EFI_NOT_FOUND);
  EXPECT_EQ(bs->LoadImage(FALSE, nullptr, nullptr, probe.data(), probe.size(), &image), EFI_INVALID_PARAMETER);
  EXPECT_EQ(machine.GetImages().Count(), 0u);
}

TEST_F(ImagesTest, ResetAndAssertionEndTheRun) {
  // A reset does not return to the probe's caller, so Run reports it through the ended field and
  // not as a status.
  const RunResult reset = machine.Run([&] { return RunProbe(u"probe reset"); });
  ASSERT_TRUE(reset.ended);
  EXPECT_EQ(reset.ended->kind, RunEndKind::Reset);
  EXPECT_EQ(reset.ended->resetType, EfiResetWarm);
  EXPECT_EQ(reset.ended->detail, "probe reset");

  std::string serial;
  machine.SetSerial([&](std::string_view bytes) { serial += bytes; });
  // The probe only prints the assertion text and would then return success, so it is the serial
  // output that ends the run.
  const RunResult assertion = machine.Run([&] { return RunProbe(u"probe assert"); });
  ASSERT_TRUE(assertion.ended);
  EXPECT_EQ(assertion.ended->kind, RunEndKind::Assertion);
  // The detail is the assertion line alone, without the line before it or the newline; the serial
  // text below has both.
  EXPECT_EQ(assertion.ended->detail, "ASSERT [Probe] Test/Probe.cpp(42): Value != ((void *) 0)");
  EXPECT_EQ(serial, "probe: about to fail\nASSERT [Probe] Test/Probe.cpp(42): Value != ((void *) 0)\n");
}

}  // namespace
}  // namespace hostfw::test
