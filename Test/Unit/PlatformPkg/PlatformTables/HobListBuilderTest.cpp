// The HOB list builder: the hand-off table first, GUID HOBs padded to 8 bytes, the end HOB last, and the
// refusals of what cannot be a HOB list.
#include <HobListBuilder.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds HOB lists in memory and walks them back record by record. HobListSize is asked first, a
// buffer of that many bytes is allocated, and HobListBuild gets the same hobs and size. The
// buffers are vectors of UINT64 so that they start on an 8-byte boundary, which the builder
// insists on. The walk finds each next header from HobLength alone, so a wrong length shows up as
// a wrong type at the following step.
constexpr EFI_GUID kName = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};

const EFI_HOB_GENERIC_HEADER *Next(const EFI_HOB_GENERIC_HEADER *Hob) {
  return reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(reinterpret_cast<const UINT8 *>(Hob) + Hob->HobLength);
}

TEST(HobListBuilder, EmptyListIsHandOffThenEnd) {
  const UINTN Size = HobListSize(nullptr, 0);
  ASSERT_EQ(Size, sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + sizeof(EFI_HOB_GENERIC_HEADER));
  // The size is a multiple of 8, so the division loses nothing: 56 bytes of hand-off table and 8
  // of end HOB make 8 elements.
  std::vector<UINT64> Buffer(Size / 8);
  ASSERT_EQ(HobListBuild(Buffer.data(), Size, BOOT_WITH_FULL_CONFIGURATION, nullptr, 0), EFI_SUCCESS);
  const auto *Handoff = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE *>(Buffer.data());
  EXPECT_EQ(Handoff->Header.HobType, EFI_HOB_TYPE_HANDOFF);
  EXPECT_EQ(Handoff->Version, EFI_HOB_HANDOFF_TABLE_VERSION);
  const auto *End = Next(&Handoff->Header);
  EXPECT_EQ(End->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
  // The hand-off table points at the end HOB itself, not at the byte after it.
  EXPECT_EQ(Handoff->EfiEndOfHobList, EFI_PHYSICAL_ADDRESS(reinterpret_cast<UINTN>(End)));
}

TEST(HobListBuilder, GuidHobsKeepTheirDataAndAlignment) {
  const UINT8 Data[] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  const PLATFORM_GUID_HOB Hobs[] = {{kName, Data, sizeof(Data)}, {kName, nullptr, 0}};
  const UINTN Size = HobListSize(Hobs, 2);
  std::vector<UINT64> Buffer(Size / 8);
  ASSERT_EQ(HobListBuild(Buffer.data(), Size, BOOT_WITH_FULL_CONFIGURATION, Hobs, 2), EFI_SUCCESS);
  const auto *Hob = Next(reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Buffer.data()));
  ASSERT_EQ(Hob->HobType, EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_EQ(Hob->HobLength, 32);  // 24 bytes of header and name, 5 of data, padded
  const auto *Guid = reinterpret_cast<const EFI_HOB_GUID_TYPE *>(Hob);
  EXPECT_EQ(std::memcmp(&Guid->Name, &kName, sizeof(kName)), 0);
  EXPECT_EQ(std::memcmp(Guid + 1, Data, sizeof(Data)), 0);
  Hob = Next(Hob);
  EXPECT_EQ(Hob->HobType, EFI_HOB_TYPE_GUID_EXTENSION);
  // No data leaves 24 bytes, already a multiple of 8, so no padding is added.
  EXPECT_EQ(Hob->HobLength, sizeof(EFI_HOB_GUID_TYPE));
  EXPECT_EQ(Next(Hob)->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
}

TEST(HobListBuilder, RefusesWhatCannotBeAList) {
  std::vector<UINT64> Buffer(64);
  const UINTN Size = HobListSize(nullptr, 0);
  EXPECT_EQ(HobListBuild(Buffer.data(), Size - 1, 0, nullptr, 0), EFI_BUFFER_TOO_SMALL);
  // The buffer holds 512 bytes, so there is still room after moving 4 bytes on; the misalignment
  // is what gets refused.
  EXPECT_EQ(HobListBuild(reinterpret_cast<UINT8 *>(Buffer.data()) + 4, Size, 0, nullptr, 0), EFI_INVALID_PARAMETER);
  // HobLength has 16 bits, and 0xFFF8 is the largest multiple of 8 that fits. One byte more of
  // data makes 0xFFF9, which pads to 0x10000. The data length also exceeds the real buffer, so the
  // refusal has to come before the data is read.
  const PLATFORM_GUID_HOB TooLarge[] = {{kName, Buffer.data(), 0xFFF8 - sizeof(EFI_HOB_GUID_TYPE) + 1}};
  EXPECT_EQ(HobListSize(TooLarge, 1), 0u);
  EXPECT_EQ(HobListBuild(Buffer.data(), Buffer.size() * 8, 0, TooLarge, 1), EFI_INVALID_PARAMETER);
}

}  // namespace
