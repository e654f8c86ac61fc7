// The HOB list from the configuration table and the walk over GUID-extension HOBs.
#include <Library/HobLib.h>

#include <Guid/HobList.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AssertionCapture.h"
#include "FakeMachine.h"

namespace {

// Differs from kOther in the first field only, so a match has to compare that field too.
constexpr EFI_GUID kWanted = {0x1, 0x2, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xa, 0xb}};
constexpr EFI_GUID kOther = {0x9, 0x2, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xa, 0xb}};

// A HOB list built from (type, length, name) headers, each HOB padded to its length.
class HobListBuilder {
 public:
  // Length must cover what is copied in: 8 bytes for the header, 24 when a Name follows it.
  HobListBuilder &Add(UINT16 Type, UINT16 Length, const EFI_GUID *Name = nullptr) {
    size_t At = Bytes.size();
    Bytes.resize(At + Length, 0);
    EFI_HOB_GENERIC_HEADER Header = {Type, Length, 0};
    std::memcpy(Bytes.data() + At, &Header, sizeof(Header));
    if (Name != nullptr) {
      std::memcpy(Bytes.data() + At + sizeof(Header), Name, sizeof(*Name));
    }
    return *this;
  }
  VOID *Start() {
    // The bytes are copied into UINT64 storage so that the list starts on an 8-byte boundary, with
    // the size rounded up to whole words. The returned pointer belongs to this builder and ends
    // with it or with the next Start().
    Words.assign((Bytes.size() + 7) / 8, 0);
    std::memcpy(Words.data(), Bytes.data(), Bytes.size());
    return Words.data();
  }
  std::vector<uint8_t> Bytes;
  std::vector<UINT64> Words;
};

TEST(FindNextGuidHob, StopsAtTheEndAndStepsOverOtherHobs) {
  FakeMachine::Get().Reset();
  HobListBuilder Empty;
  Empty.Add(EFI_HOB_TYPE_END_OF_HOB_LIST, 8);
  EXPECT_EQ(FindNextGuidHob(&kWanted, Empty.Start()), nullptr);

  HobListBuilder List;
  List.Add(EFI_HOB_TYPE_HANDOFF, 56).Add(EFI_HOB_TYPE_GUID_EXTENSION, 32, &kOther);
  List.Add(EFI_HOB_TYPE_GUID_EXTENSION, 40, &kWanted).Add(EFI_HOB_TYPE_END_OF_HOB_LIST, 8);
  auto *Start = static_cast<UINT8 *>(List.Start());
  VOID *Found = FindNextGuidHob(&kWanted, Start);
  // The handoff HOB takes 56 bytes and the other GUID's HOB 32, so the match lies at offset 88.
  // Its data follows the 8-byte header and 16-byte name, which leaves 40 - 24 = 16 bytes.
  EXPECT_EQ(Found, Start + 56 + 32);
  EXPECT_EQ(GetGuidHobData(Found), Start + 56 + 32 + 24);
  EXPECT_EQ(GetGuidHobDataSize(Found), 16u);
  EXPECT_EQ(FindNextGuidHob(&kWanted, GetNextHob(Found)), nullptr);
}

TEST(FindNextGuidHob, AHobShorterThanItsHeaderEndsTheWalk) {
  FakeMachine::Get().Reset();
  HobListBuilder List;
  List.Add(EFI_HOB_TYPE_HANDOFF, 8).Add(EFI_HOB_TYPE_GUID_EXTENSION, 40, &kWanted);
  List.Add(EFI_HOB_TYPE_END_OF_HOB_LIST, 8);
  auto *Start = static_cast<UINT8 *>(List.Start());
  // Patched after building because Add reserves room by Length, and a length of 0 would leave none
  // for the header.
  reinterpret_cast<EFI_HOB_GENERIC_HEADER *>(Start)->HobLength = 0;  // would never move on
  EXPECT_EQ(FindNextGuidHob(&kWanted, Start), nullptr);
  // The damage shows up as UART text and not as an assertion: no capture is alive here, so an
  // assertion would abort the run.
  EXPECT_NE(FakeMachine::Get().Uart.TakeTransmitted().find("HOB list damaged"), std::string::npos);
}

TEST(LocateHobList, ComesFromTheConfigurationTableOnce) {
  FakeMachine::Get().Reset();
  // The library keeps its answer in this global, so a value left from earlier would hide the
  // lookup.
  mHobList = nullptr;
  {
    // Continue mode lets one call run through both assertions. The scope ends before the
    // successful lookup, where an assertion is no longer expected.
    AssertionCapture Capture;
    EXPECT_EQ(LocateHobList(), nullptr);
    EXPECT_EQ(Capture.Expressions(), (std::vector<std::string>{"!EFI_ERROR (Status)", "mHobList != ((void *) 0)"}));
  }
  HobListBuilder List;
  List.Add(EFI_HOB_TYPE_END_OF_HOB_LIST, 8);
  VOID *Start = List.Start();
  FakeMachine::Get().AddConfigurationTable(gEfiHobListGuid, Start);
  EXPECT_EQ(LocateHobList(), Start);
  // Drops the HOB list's table entry, so the next call can only answer from mHobList.
  FakeMachine::Get().Reset();
  EXPECT_EQ(LocateHobList(), Start);  // kept from the first call
  // Start points into List, which is about to be destroyed; later tests must not find that
  // pointer.
  mHobList = nullptr;
}

}  // namespace
