// The complement's watch on the runtime services through which the firmware writes files of its own: every
// call through them moves the count and still reaches the firmware, the table's checksum stays true, and the
// end of boot services puts back what is still ours (the count then moves at every look).
#include <OutsideWrites.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <gtest/gtest.h>

#include <vector>

#include "Core/Crc32.h"
#include "Core/Machine.h"

namespace {

inline constexpr EFI_GUID kVendor = {0x5d0c2a71, 0x93e4, 0x4b1f, {0xa8, 0x26, 0x3e, 0x71, 0x0b, 0xc4, 0x59, 0xd2}};

class OutsideWritesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(UefiBootServicesTableLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
    ASSERT_EQ(UefiRuntimeServicesTableLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
    Firmware = *Machine.RuntimeServices();
  }

  // Without boot services, which are gone at the last check.
  bool ChecksumHolds() {
    EFI_RUNTIME_SERVICES Copy = *Machine.RuntimeServices();
    Copy.Hdr.CRC32 = 0;
    return hostfw::Crc32(&Copy, Copy.Hdr.HeaderSize) == Machine.RuntimeServices()->Hdr.CRC32;
  }

  void ExitBootServices() {
    UINTN Size = 0, Key = 0, DescriptorSize = 0;
    UINT32 Version = 0;
    EFI_BOOT_SERVICES *Bs = Machine.BootServices();
    ASSERT_EQ(Bs->GetMemoryMap(&Size, nullptr, &Key, &DescriptorSize, &Version), EFI_BUFFER_TOO_SMALL);
    std::vector<UINT8> Map(Size);
    ASSERT_EQ(
        Bs->GetMemoryMap(&Size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(Map.data()), &Key, &DescriptorSize, &Version),
        EFI_SUCCESS);
    ASSERT_EQ(Bs->ExitBootServices(Machine.FirmwareImage(), Key), EFI_SUCCESS);
  }

  static EFI_STATUS EFIAPI RuntimeForm(CHAR16 *, EFI_GUID *, UINT32, UINTN, VOID *) { return EFI_UNSUPPORTED; }

  hostfw::Machine Machine;
  EFI_RUNTIME_SERVICES Firmware;
};

TEST_F(OutsideWritesTest, CallsThroughTheServicesMoveTheCountUntilBootServicesEnd) {
  EFI_RUNTIME_SERVICES *Rt = Machine.RuntimeServices();
  ASSERT_EQ(OutsideWritesWatch(), EFI_SUCCESS);
  EXPECT_NE(Rt->SetVariable, Firmware.SetVariable);
  EXPECT_NE(Rt->UpdateCapsule, Firmware.UpdateCapsule);
  EXPECT_TRUE(ChecksumHolds());
  const UINT64 Before = OutsideWritesCount();
  EXPECT_EQ(OutsideWritesCount(), Before) << "nothing was written";

  CHAR16 Name[] = u"VyxWatched";
  CHAR16 Empty[] = u"";
  UINT8 Data[] = {1, 2, 3};
  constexpr UINT32 kAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
  EXPECT_EQ(Rt->SetVariable(Name, const_cast<EFI_GUID *>(&kVendor), kAttributes, sizeof Data, Data), EFI_SUCCESS);
  EXPECT_EQ(OutsideWritesCount(), Before + 1);
  UINT8 Read[sizeof Data] = {};
  UINTN Size = sizeof Read;
  EXPECT_EQ(Rt->GetVariable(Name, const_cast<EFI_GUID *>(&kVendor), nullptr, &Size, Read), EFI_SUCCESS);
  EXPECT_EQ(Read[2], 3);
  // A refused call may still have written part of a file.
  EXPECT_EQ(Rt->SetVariable(Empty, const_cast<EFI_GUID *>(&kVendor), kAttributes, sizeof Data, Data),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(OutsideWritesCount(), Before + 2);

  ExitBootServices();
  EXPECT_EQ(Rt->SetVariable, Firmware.SetVariable);
  EXPECT_EQ(Rt->UpdateCapsule, Firmware.UpdateCapsule);
  EXPECT_TRUE(ChecksumHolds());
  EXPECT_NE(OutsideWritesCount(), OutsideWritesCount()) << "without the wrappers nothing may be kept";
}

TEST_F(OutsideWritesTest, AServiceTheFirmwarePutInFirstStays) {
  EFI_RUNTIME_SERVICES *Rt = Machine.RuntimeServices();
  ASSERT_EQ(OutsideWritesWatch(), EFI_SUCCESS);
  // As a firmware switches to its runtime form when boot services end, before our notice runs.
  Rt->SetVariable = RuntimeForm;
  ExitBootServices();
  EXPECT_EQ(Rt->SetVariable, RuntimeForm);
  EXPECT_EQ(Rt->UpdateCapsule, Firmware.UpdateCapsule);
  EXPECT_TRUE(ChecksumHolds());
}

}  // namespace
