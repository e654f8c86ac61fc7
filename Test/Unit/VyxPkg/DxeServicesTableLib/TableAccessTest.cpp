// The table-access constructors an image runs first.
#include <gtest/gtest.h>

#include <Library/DxeServicesTableLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "AssertionCapture.h"
#include "FakeMachine.h"

namespace {

// The machine is one object shared by the whole process, so each test starts with a Reset, which
// also points the global table pointers back at it.
class TableAccessTest : public ::testing::Test {
 protected:
  void SetUp() override { Machine.Reset(); }
  FakeMachine &Machine = FakeMachine::Get();
};

TEST_F(TableAccessTest, ConstructorsKeepTheFirmwaresTables) {
  int Image = 0;
  // Reset has already set these globals to the expected values; without clearing them the checks
  // below would pass even if the constructors stored nothing.
  gImageHandle = nullptr;
  gST = nullptr;
  gBS = nullptr;
  gRT = nullptr;
  EXPECT_EQ(UefiBootServicesTableLibConstructor(&Image, &Machine.SystemTable), EFI_SUCCESS);
  EXPECT_EQ(UefiRuntimeServicesTableLibConstructor(&Image, &Machine.SystemTable), EFI_SUCCESS);
  EXPECT_EQ(gImageHandle, &Image);
  EXPECT_EQ(gST, &Machine.SystemTable);
  EXPECT_EQ(gBS, &Machine.BootServices);
  EXPECT_EQ(gRT, &Machine.RuntimeServices);

  EFI_DXE_SERVICES Services{};
  Machine.AddConfigurationTable(gEfiDxeServicesTableGuid, &Services);
  EXPECT_EQ(DxeServicesTableLibConstructor(&Image, &Machine.SystemTable), EFI_SUCCESS);
  EXPECT_EQ(gDS, &Services);
}

TEST_F(TableAccessTest, MissingTablesAreAssertions) {
  EXPECT_ASSERTION_UNWINDS(UefiBootServicesTableLibConstructor(nullptr, &Machine.SystemTable),
                           "gImageHandle != ((void *) 0)");
  int Image = 0;
  // Zero-initialised, so its RuntimeServices pointer is NULL.
  EFI_SYSTEM_TABLE NoServices{};
  EXPECT_ASSERTION_UNWINDS(UefiRuntimeServicesTableLibConstructor(&Image, &NoServices), "gRT != ((void *) 0)");
  // Puts the global pointers back to the machine, whatever the two stopped constructors left in
  // them.
  Machine.Reset();

  AssertionCapture Missing;
  EXPECT_EQ(DxeServicesTableLibConstructor(&Image, &Machine.SystemTable), EFI_NOT_FOUND);
  EXPECT_EQ(Missing.Expressions(), (std::vector<std::string>{"!EFI_ERROR (Status)", "gDS != ((void *) 0)"}));
  // Fatal on a mismatch, since the next line indexes Reports[0].
  ASSERT_EQ(Missing.Reports.size(), 2u);
  // The status text stands ahead of the part Expressions() keeps, so it is looked for in the whole
  // report.
  EXPECT_NE(Missing.Reports[0].find("ASSERT_EFI_ERROR (Status = Not Found)"), std::string::npos);
}

}  // namespace
