// The base library as a service linked into hostfw uses it: an assertion ends the machine's run as an
// image's does, with the report on the debug port when the port is the machine's, and without it when not.
#include <Library/BaseLib.h>
#include <Library/IoLib.h>

#include <string>

#include "MachineTest.h"

namespace hostfw::test {
namespace {

class ServiceAssertionTest : public MachineTest {
 protected:
  ServiceAssertionTest() {
    machine.SetSerial([this](std::string_view bytes) { output += bytes; });
  }
  ~ServiceAssertionTest() override { IoLibRecordSystemTable(nullptr); }

  RunResult AssertInService() {
    return machine.Run([] {
      volatile UINTN length = StrLen(nullptr);
      return length == 0 ? EFI_SUCCESS : EFI_ABORTED;
    });
  }

  std::string output;
};

TEST_F(ServiceAssertionTest, EndsTheRunWithTheReportOnTheDebugPort) {
  IoLibRecordSystemTable(st);
  RunResult result = AssertInService();
  ASSERT_TRUE(result.ended.has_value());
  EXPECT_EQ(result.ended->kind, RunEndKind::Assertion);
  EXPECT_NE(result.ended->detail.find("ASSERT [UnitTest]"), std::string::npos) << result.ended->detail;
  EXPECT_NE(output.find("String != ((void *) 0)"), std::string::npos) << output;
}

TEST_F(ServiceAssertionTest, EndsTheRunWhenTheDebugPortIsNotTheMachines) {
  IoLibRecordSystemTable(nullptr);
  RunResult result = AssertInService();
  ASSERT_TRUE(result.ended.has_value());
  EXPECT_EQ(result.ended->kind, RunEndKind::Assertion);
  EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace hostfw::test
