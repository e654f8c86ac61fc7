// Login data split into its items: order and repeated keys, padding, and data that would have the
// parser read past its end or take an item without a value.
#include <IScsiTextKeys.h>
#include <gtest/gtest.h>

#include <string>

#include "FakeMachine.h"

namespace {

class IscsiTextKeys : public ::testing::Test {
 protected:
  void SetUp() override { FakeMachine::Get().Reset(); }
  void TearDown() override { EXPECT_TRUE(FakeMachine::Get().Live.empty()); }
};

TEST_F(IscsiTextKeys, ItemsComeInOrderAndARepeatedKeyGivesItsNextValue) {
  static const char Text[] = "TargetPortalGroupTag=1\0AuthMethod=CHAP\0CHAP_A=5\0CHAP_A=7\0X=a=b\0\0";
  std::string Data(Text, sizeof(Text));  // with the padding NULs
  EFI_LIST_ENTRY *List = IscsiSplitTextKeys(Data.data(), static_cast<UINT32>(Data.size()));
  ASSERT_NE(List, nullptr);
  EXPECT_STREQ(IscsiTakeTextValue(List, "AuthMethod"), "CHAP");
  EXPECT_EQ(IscsiTakeTextValue(List, "AuthMethod"), nullptr);
  EXPECT_STREQ(IscsiTakeTextValue(List, "CHAP_A"), "5");
  EXPECT_STREQ(IscsiTakeTextValue(List, "CHAP_A"), "7");
  EXPECT_STREQ(IscsiTakeTextValue(List, "X"), "a=b");  // the first '=' ends the key
  EXPECT_EQ(IscsiTakeTextValue(List, "authmethod"), nullptr);
  EXPECT_STREQ(IscsiTakeTextValue(List, "TargetPortalGroupTag"), "1");
  IscsiFreeTextKeys(List);
}

TEST_F(IscsiTextKeys, BrokenDataGivesNothingAndLeavesNothingAllocated) {
  const std::pair<const char *, std::string> Cases[] = {
      {"an item without '='", std::string("A=1\0Broken\0", 11)},
      {"a last item without its NUL", std::string("A=1\0B=2", 7)},
  };
  for (const auto &[Name, Bytes] : Cases) {
    std::string Data = Bytes;
    EXPECT_EQ(IscsiSplitTextKeys(Data.data(), static_cast<UINT32>(Data.size())), nullptr) << Name;
  }
  std::string Data("A=1\0", 4);
  FakeMachine::Get().AllocationsBeforeFailure = 1;  // the list, then no item
  EXPECT_EQ(IscsiSplitTextKeys(Data.data(), 4), nullptr);
  FakeMachine::Get().AllocationsBeforeFailure = -1;
  FakeMachine::Get().FailAllocations = false;
}

}  // namespace
