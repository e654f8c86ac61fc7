// The script runner over the fixture's one file: without memory at any allocation of reading and stepping
// through a script it leaves nothing behind. (Lines that run are left out: their messages look strings up,
// and the lookup asserts when it has no memory.)
#include <Library/HiiLib.h>

#include "Shell.h"
#include "ShellEnvVar.h"
#include "ShellFixture.h"
#include "ShellScript.h"
#include "ShellStrings.h"

namespace {

// The protocol's members are plain functions that cannot reach the fixture, so SetUp passes them
// its file handle through this global.
SHELL_FILE_HANDLE gScriptHandle = nullptr;

// A null name asks for the list of all names, answered with an empty one; a null answer to a given
// name means it is not set.
CONST CHAR16 *EFIAPI NoVariables(CONST CHAR16 *Name) { return Name == nullptr ? u"" : nullptr; }
CONST CHAR16 *EFIAPI NoAlias(CONST CHAR16 *, BOOLEAN *) { return nullptr; }
CONST CHAR16 *EFIAPI NoCurrentDirectory(CONST CHAR16 *) { return nullptr; }
// Gives out the same handle for whatever name is asked, so the script's path in the test is free
// to choose.
EFI_STATUS EFIAPI OpenScript(CONST CHAR16 *, SHELL_FILE_HANDLE *Handle, UINT64) {
  *Handle = gScriptHandle;
  return EFI_SUCCESS;
}
// Leaves the handle usable, because the test runs the same file again and again.
EFI_STATUS EFIAPI CloseScript(SHELL_FILE_HANDLE) { return EFI_SUCCESS; }
// Answers from the runner's own state, so batch mode ends when the runner drops its script.
BOOLEAN EFIAPI Batch() { return ShellCommandCurrentScript() != nullptr; }

class ScriptRunnerTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    ShellInfoObject = {};
    InitListHead(&ShellInfoObject.PendingFreeList);
    // The runner's parameters are the fixture's, which lets the test see that they are empty again
    // after a run.
    ShellInfoObject.NewShellParametersProtocol = &Parameters;
    ShellInfoObject.HiiHandle = ShellPublishStrings(Machine.FirmwareImage());
    ASSERT_NE(ShellInfoObject.HiiHandle, nullptr);
    Shell.GetEnv = NoVariables;
    Shell.GetAlias = NoAlias;
    Shell.GetCurDir = NoCurrentDirectory;
    Shell.OpenFileByName = OpenScript;
    Shell.CloseFile = CloseScript;
    Shell.BatchIsActive = Batch;
    gScriptHandle = FileHandle;
  }
  void TearDown() override {
    ShellEnvListDiscard(&mShellEnvList);
    ShellReleaseBufferList(&ShellInfoObject.PendingFreeList);
    HiiUnpublishPackageList(ShellInfoObject.HiiHandle);
    ShellFixture::TearDown();
  }
};

TEST_F(ScriptRunnerTest, WithoutMemoryNothingIsLeftBehind) {
  // A comment, labels and blank lines: there is something to read, store and step over, but no
  // command to run. The last line has no line end.
  File = "# not kept\r\n:first %1\r\n\r\n  :second\n:last";
  const std::size_t Blocks = Machine.GetMemory().PoolBlocks();
  bool Finished = false;
  bool Refused = false;
  // Makes the first allocation fail, then the second, and so on until a run gets through. If a run
  // needed 12 allocations, rounds 1 to 12 would be refused and round 13 would succeed. The limit
  // of 500 ends the loop if that never happens.
  for (UINT64 Failing = 1; !Finished && Failing < 500; ++Failing) {
    // The round before has read the file, so it starts again from the beginning.
    FilePosition = 0;
    Machine.Failures().FailNth(Failing);
    const EFI_STATUS Status = ShellExecuteScript(u"fs0:\\t.nsh", u"fs0:\\t.nsh a \"b c\"", &Parameters);
    // Switched off before the checks, so that nothing after the run is refused.
    Machine.Failures().FailNth(0);
    EXPECT_TRUE(Status == EFI_SUCCESS || Status == EFI_OUT_OF_RESOURCES) << Failing;
    // Variables left in the list hold pool blocks of their own, so they are dropped before the
    // blocks are counted.
    ShellEnvListDiscard(&mShellEnvList);
    EXPECT_EQ(Machine.GetMemory().PoolBlocks(), Blocks) << Failing;
    EXPECT_EQ(ShellCommandCurrentScript(), nullptr) << Failing;
    EXPECT_EQ(Parameters.Argv, nullptr) << Failing;
    EXPECT_EQ(Parameters.Argc, 0u) << Failing;
    EXPECT_TRUE(IsListEmpty(&ShellInfoObject.PendingFreeList)) << Failing;
    Refused = Refused || Status == EFI_OUT_OF_RESOURCES;
    Finished = Status == EFI_SUCCESS;
  }
  // Shows that at least one failure did reach the runner; the next check shows that the loop ended
  // by success and not at its limit.
  EXPECT_TRUE(Refused);
  EXPECT_TRUE(Finished);
}

}  // namespace
