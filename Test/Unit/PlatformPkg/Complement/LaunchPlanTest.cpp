// The launch plan as the launcher reads it off the boot volume: the steps of well-formed plans, and the first bad
// line of plans that are not, with every string the parse made freed either way.
#include <LaunchPlan.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeMachine.h"

namespace {

struct Expected {
  LaunchStepKind Kind;
  std::u16string Image;
  std::u16string Data;  // empty for no data path
};

struct Case {
  const char *Name;
  std::string Text;
  std::vector<Expected> Steps;  // empty: the plan is refused at BadLine
  UINTN BadLine;
};

const Case kCases[] = {
    {"driver then start",
     "driver \\A.efi\r\nstart \\S.efi -x\n",
     {{LaunchStepKind::Driver, u"\\A.efi", u""}, {LaunchStepKind::Start, u"\\S.efi", u""}},
     0},
    {"database driver",
     "# db\npcdstore \\P.efi \\Db.bin\nstart \\M.efi\n",
     {{LaunchStepKind::Pcdstore, u"\\P.efi", u"\\Db.bin"}, {LaunchStepKind::Start, u"\\M.efi", u""}},
     0},
    {"database driver without its database", "pcdstore \\P.efi\nstart \\M.efi\n", {}, 1},
    {"database driver with a third word", "pcdstore \\P.efi \\Db.bin extra\nstart \\M.efi\n", {}, 1},
    {"driver with a second word", "driver \\A.efi \\B.efi\nstart \\M.efi\n", {}, 1},
    {"a step after the start", "start \\M.efi\ndriver \\A.efi\n", {}, 2},
    {"no start", "driver \\A.efi\n", {}, 1},
    {"not ASCII", "start \\M\xe9.efi\n", {}, 1},
};

class LaunchPlanTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override { Machine.Reset(); }
  FakeMachine &Machine = FakeMachine::Get();
};

TEST_P(LaunchPlanTest, ReadsTheStepsOrNamesTheBadLine) {
  const Case &Each = GetParam();
  LAUNCH_PLAN Plan;
  UINTN BadLine = 0;
  const EFI_STATUS Status = ParseLaunchPlan(Each.Text.data(), Each.Text.size(), &Plan, &BadLine);
  if (Each.Steps.empty()) {
    EXPECT_EQ(Status, EFI_INVALID_PARAMETER);
    EXPECT_EQ(BadLine, Each.BadLine);
  } else {
    ASSERT_EQ(Status, EFI_SUCCESS);
    ASSERT_EQ(Plan.Count, Each.Steps.size());
    for (UINTN Index = 0; Index < Plan.Count; ++Index) {
      const LAUNCH_STEP &Step = Plan.Steps[Index];
      EXPECT_EQ(Step.Kind, Each.Steps[Index].Kind);
      EXPECT_EQ(std::u16string(Step.ImagePath), Each.Steps[Index].Image);
      EXPECT_EQ(Step.DataPath == nullptr ? std::u16string() : std::u16string(Step.DataPath), Each.Steps[Index].Data);
    }
    FreeLaunchPlan(&Plan);
  }
  EXPECT_TRUE(Machine.Live.empty());
}

INSTANTIATE_TEST_SUITE_P(Plans, LaunchPlanTest, testing::ValuesIn(kCases), [](const auto &Info) {
  std::string Name;
  for (const char Character : std::string(Info.param.Name)) {
    Name += isalnum(static_cast<unsigned char>(Character)) ? Character : '_';
  }
  return Name;
});

}  // namespace
