// The line runner with commands of the test's own: classification, comments, lasterror and the error lines;
// and the script runner over the fixture's one file.
#include <string>
#include <vector>

#include <Library/HiiLib.h>

#include "Shell.h"
#include "ShellEnvVar.h"
#include "ShellFixture.h"
#include "ShellRunner.h"
#include "ShellScript.h"
#include "ShellStrings.h"

namespace {

// Runs lines and scripts with the shell protocol's members replaced by small functions that by
// default find no file, variable, alias or mapping. The registered commands share one function,
// Probe, which records its arguments in gSeenArguments and answers with gResult, so a test sets
// the globals, runs a line and compares arguments, output, status and lasterror. SetUp resets this
// shared state for each test.
std::vector<std::u16string> gSeenArguments;
SHELL_STATUS gResult = SHELL_SUCCESS;
bool gRequestExit = false;

// The arguments are copied into strings of the test's own, since the runner clears Argv again once
// the line is done.
SHELL_STATUS EFIAPI Probe(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  EXPECT_EQ(ImageHandle, nullptr);
  gSeenArguments.assign(gShellParametersInstance->Argv,
                        gShellParametersInstance->Argv + gShellParametersInstance->Argc);
  if (gRequestExit) {
    // The exit value 9 differs from the results the tests use, so the two cannot be mixed up.
    ShellCommandToggleExit(FALSE, 9);
  }
  return gResult;
}
CONST CHAR16 *EFIAPI ManFile() {
  return u"ShellCommands";
}
EFI_STATUS EFIAPI NoMapping(CONST CHAR16 *, CONST CHAR16 *) {
  return EFI_NOT_FOUND;
}
CONST CHAR16 *EFIAPI NoVariables(CONST CHAR16 *Name) {
  return Name == nullptr ? u"" : nullptr;
}
CONST CHAR16 *EFIAPI NoAlias(CONST CHAR16 *, BOOLEAN *) {
  return nullptr;
}
EFI_STATUS EFIAPI NoFiles(CONST CHAR16 *, SHELL_FILE_HANDLE *, UINT64) {
  return EFI_NOT_FOUND;
}
CONST CHAR16 *EFIAPI NoCurrentDirectory(CONST CHAR16 *) {
  return nullptr;
}

// A current directory that the file list members find or not.
bool gDirectoryExists = false;
CONST CHAR16 *EFIAPI CurrentDirectory(CONST CHAR16 *) {
  return u"fs0:\\gone";
}
// Adds to the list the caller passes in, whose head must already exist. The new entry is a pool
// block that FreeList gives back.
EFI_STATUS EFIAPI ListDirectory(CHAR16 *, UINT64, EFI_SHELL_FILE_INFO **List) {
  if (!gDirectoryExists) {
    return EFI_NOT_FOUND;
  }
  auto *Entry = static_cast<EFI_SHELL_FILE_INFO *>(PoolAllocZero(sizeof(EFI_SHELL_FILE_INFO)));
  InsertEntryAtTail(&(*List)->Link, &Entry->Link);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI NoDuplicates(EFI_SHELL_FILE_INFO **) {
  return EFI_SUCCESS;
}
// Each entry is unlinked before it is freed, so the loop never follows a link in freed memory. The
// head is a pool block of its own and goes last; freeing by the link works because Link starts the
// record.
EFI_STATUS EFIAPI FreeList(EFI_SHELL_FILE_INFO **List) {
  while (!IsListEmpty(&(*List)->Link)) {
    EFI_LIST_ENTRY *Entry = GetFirstNode(&(*List)->Link);
    RemoveListEntry(Entry);
    PoolFree(Entry);
  }
  PoolFree(*List);
  *List = nullptr;
  return EFI_SUCCESS;
}

class LineRunnerTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    ShellInfoObject = {};
    // A zeroed list head is not an empty list: an empty one points to itself, so both lists must
    // be set up after the object is cleared.
    InitListHead(&ShellInfoObject.PendingFreeList);
    InitListHead(&ShellInfoObject.SplitList);
    ShellInfoObject.NewShellParametersProtocol = &Parameters;
    // The error lines compared below are looked up in these strings, so they must be published
    // before a line runs.
    ShellInfoObject.HiiHandle = ShellPublishStrings(Machine.FirmwareImage());
    ASSERT_NE(ShellInfoObject.HiiHandle, nullptr);
    Shell.SetCurDir = NoMapping;
    Shell.GetEnv = NoVariables;
    Shell.GetAlias = NoAlias;
    Shell.OpenFileByName = NoFiles;
    Shell.GetCurDir = NoCurrentDirectory;
    ASSERT_EQ(ShellCommandRegister(u"probe", Probe, ManFile, 0, u"", TRUE, nullptr, 1), EFI_SUCCESS);
    // Registered with FALSE where probe has TRUE, and that decides about lasterror: after a result
    // of 2 probe leaves 0x2, while quiet leaves it unset.
    ASSERT_EQ(ShellCommandRegister(u"quiet", Probe, ManFile, 0, u"", FALSE, nullptr, 1), EFI_SUCCESS);
    ASSERT_EQ(ShellCommandRegister(u"goto", Probe, ManFile, 0, u"", FALSE, nullptr, 1), EFI_SUCCESS);
    gSeenArguments.clear();
    gResult = SHELL_SUCCESS;
    gRequestExit = false;
  }
  void TearDown() override {
    // The call toggles the pending exit, so without this check it would request one for the next
    // test.
    if (ShellCommandExitPending()) {
      ShellCommandToggleExit(FALSE, 0);
    }
    ShellEnvListDiscard(&mShellEnvList);
    ShellReleaseBufferList(&ShellInfoObject.PendingFreeList);
    HiiUnpublishPackageList(ShellInfoObject.HiiHandle);
    ShellFixture::TearDown();
  }
  static std::u16string LastError() {
    SHELL_ENV_ENTRY *Entry = ShellEnvListFind(u"lasterror");
    return Entry == nullptr ? u"(unset)" : Entry->Value;
  }
};

TEST_F(LineRunnerTest, LinesAndWhatTheyLeave) {
  // Only a colon at the end, and no other, makes a line a change of mapping: fs9: is treated as
  // one, but fs9:x: is looked up as a command. Text after an unescaped # is dropped, while ^#
  // passes a plain # on as an argument.
  struct Case {
    std::u16string Line;
    SHELL_STATUS Result;
    // What the runner returns, not the command's result: probe may give 2 and the line still
    // succeeds. A failing goto gives EFI_ABORTED, and an unknown command is an error to the caller
    // only when the line has a pipe.
    EFI_STATUS Status;
    std::u16string Output, LastError;
    std::vector<std::u16string> Seen;
  } const Cases[] = {
      {u"   ", 0, EFI_SUCCESS, u"", u"(unset)", {}},
      {u"# probe", 0, EFI_SUCCESS, u"", u"(unset)", {}},
      {u"nosuch x",
       0,
       EFI_SUCCESS,
       u"'nosuch' is not recognized as an internal or external command, operable program, or script file.\r\n",
       u"0xE",
       {}},
      {u"fs9:", 0, EFI_SUCCESS, u"'fs9:' is not a valid mapping.\r\n", u"(unset)", {}},
      {u"fs9:x:",
       0,
       EFI_SUCCESS,
       u"'fs9:x:' is not recognized as an internal or external command, operable program, or script file.\r\n",
       u"0xE",
       {}},
      {u"probe a ^# b # c", 0, EFI_SUCCESS, u"", u"0x0", {u"probe", u"a", u"#", u"b"}},
      {u"  PROBE \"x y\"  ", 2, EFI_SUCCESS, u"", u"0x2", {u"PROBE", u"x y"}},
      {u"quiet", 2, EFI_SUCCESS, u"", u"(unset)", {u"quiet"}},
      {u"goto", 3, EFI_ABORTED, u"Command Error Status: Aborted\r\n", u"(unset)", {u"goto"}},
      {u"nosuch a|probe",
       0,
       EFI_NOT_FOUND,
       u"'nosuch' is not recognized as an internal or external command, operable program, or script file.\r\n",
       u"0xE",
       {}},
      {u"| probe", 0, EFI_INVALID_PARAMETER, u"Invalid use of pipe (|).\r\n", u"(unset)", {}},
      {u"probe >x", 0, EFI_SUCCESS, u"", u"0x0", {u"probe", u">x"}},
      {u"probe \"a|b\"", 0, EFI_SUCCESS, u"", u"0x0", {u"probe", u"a|b"}},
      {u"nosuch \"a |b",
       0,
       EFI_NOT_FOUND,
       u"'nosuch' is not recognized as an internal or external command, operable program, or script file.\r\n",
       u"0xE",
       {}},
      {u"probe %nosuch%a ^%b", 0, EFI_SUCCESS, u"", u"0x0", {u"probe", u"a", u"%b"}},
      {u"%nosuch%",
       0,
       EFI_SUCCESS,
       u"'' is not recognized as an internal or external command, operable program, or script file.\r\n",
       u"0xE",
       {}},
  };
  for (const Case &C : Cases) {
    // Removes the lasterror of the previous case, so (unset) means that this line did not write
    // it.
    ShellEnvListDiscard(&mShellEnvList);
    gSeenArguments.clear();
    gResult = C.Result;
    UINT64 ExitStatus = 0x55;
    EXPECT_EQ(ShellRunCommandLine(C.Line.c_str(), &ExitStatus), C.Status) << std::string(C.Line.begin(), C.Line.end());
    EXPECT_EQ(TakeOutput(), C.Output) << std::string(C.Line.begin(), C.Line.end());
    EXPECT_EQ(LastError(), C.LastError) << std::string(C.Line.begin(), C.Line.end());
    EXPECT_EQ(gSeenArguments, C.Seen) << std::string(C.Line.begin(), C.Line.end());
    if (!C.Seen.empty()) {
      // A result other than zero comes back with the error bit added, so 2 becomes 2 | MAX_BIT,
      // though lasterror shows it as 0x2. The starting 0x55 shows up if nothing is stored.
      EXPECT_EQ(ExitStatus, C.Result == 0 ? 0 : (C.Result | MAX_BIT));
    }
  }
  // The runner must put the parameters back as they were, or they would point to arguments already
  // freed.
  EXPECT_EQ(Parameters.Argv, nullptr);
  EXPECT_EQ(Parameters.Argc, 0u);
}

TEST_F(LineRunnerTest, ACommandThatAsksForTheExitGivesItsOwnResult) {
  gRequestExit = true;
  gResult = SHELL_NOT_FOUND;
  // With an exit pending the command's result is returned as it is, without the error bit, where
  // quiet with a failing result otherwise gives EFI_SUCCESS. The null pointer shows that the exit
  // status is optional.
  EXPECT_EQ(ShellRunCommandLine(u"quiet", nullptr), SHELL_NOT_FOUND);
  EXPECT_EQ(TakeOutput(), u"");
  EXPECT_TRUE(ShellCommandExitPending());
  EXPECT_EQ(ShellCommandExitValue(), 9u);
}

// After every line a current directory that has gone away is forgotten, with its drive.
TEST_F(LineRunnerTest, ACurrentDirectoryThatIsGoneIsForgotten) {
  Shell.GetCurDir = CurrentDirectory;
  Shell.OpenFileList = ListDirectory;
  Shell.RemoveDupInFileList = NoDuplicates;
  Shell.FreeFileList = FreeList;
  SHELL_MAP_ENTRY Mapping = {};
  // Both passes start from the same cwd and mapping. The first shows that a directory still there
  // keeps them, so the loss in the second comes from the failed listing.
  for (bool Exists : {true, false}) {
    gDirectoryExists = Exists;
    gShellActiveMapping = &Mapping;
    ASSERT_EQ(ShellEnvSetVariable(u"cwd", u"fs0:\\gone", TRUE), EFI_SUCCESS);
    EXPECT_EQ(ShellRunCommandLine(u"quiet", nullptr), EFI_SUCCESS);
    EXPECT_EQ(ShellEnvListFind(u"cwd") != nullptr, Exists);
    EXPECT_EQ(gShellActiveMapping, Exists ? &Mapping : nullptr);
  }
  // Mapping is a local, so the global must not keep its address, even if an expectation above
  // failed.
  gShellActiveMapping = nullptr;
}

TEST_F(LineRunnerTest, ScriptFlowCommands) {
  // The mixed spellings show that the match ignores case.
  for (const CHAR16 *Name : {u"for", u"ENDFOR", u"if", u"else", u"endif", u"Goto"}) {
    EXPECT_TRUE(ShellIsScriptFlowCommand(Name));
  }
  EXPECT_FALSE(ShellIsScriptFlowCommand(u"exit"));
}

SHELL_FILE_HANDLE gScriptHandle = nullptr;
EFI_STATUS EFIAPI OpenScript(CONST CHAR16 *, SHELL_FILE_HANDLE *Handle, UINT64) {
  *Handle = gScriptHandle;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI CloseScript(SHELL_FILE_HANDLE) {
  return EFI_SUCCESS;
}
BOOLEAN EFIAPI Batch() {
  return ShellCommandCurrentScript() != nullptr;
}

// Every allocation of reading a script and stepping through it refused in turn leaves nothing behind. (Lines
// that run are left out: their messages look strings up, and the lookup asserts when it has no memory.)
TEST_F(LineRunnerTest, AScriptWithoutMemoryLeavesNothingBehind) {
  Shell.OpenFileByName = OpenScript;
  Shell.CloseFile = CloseScript;
  Shell.BatchIsActive = Batch;
  gScriptHandle = FileHandle;
  // A comment, an empty line and labels only, one of them indented and the last without a line
  // end: everything is read and stepped through, but no command runs.
  File = "# not kept\r\n:first %1\r\n\r\n  :second\n:last";
  const std::size_t Blocks = Machine.GetMemory().PoolBlocks();
  bool Refused = false;
  bool Finished = false;
  // Refuses the first allocation, then the second and so on, until a run succeeds. The bound of
  // 500 ends the loop if none ever does.
  for (UINT64 Failing = 1; !Finished && Failing < 500; ++Failing) {
    // The previous attempt moved the position, and without the rewind the next would read only the
    // rest of the script.
    FilePosition = 0;
    Machine.Failures().FailNth(Failing);
    const EFI_STATUS Status = ShellExecuteScript(u"fs0:\\t.nsh", u"fs0:\\t.nsh a \"b c\"", &Parameters);
    // Turned off at once, so that the checks and the cleanup can allocate.
    Machine.Failures().FailNth(0);
    EXPECT_TRUE(Status == EFI_SUCCESS || Status == EFI_OUT_OF_RESOURCES) << Failing;
    // Entries in the environment list are pool blocks too and would be counted as left behind.
    ShellEnvListDiscard(&mShellEnvList);
    EXPECT_EQ(Machine.GetMemory().PoolBlocks(), Blocks) << Failing;
    EXPECT_EQ(ShellCommandCurrentScript(), nullptr) << Failing;
    EXPECT_EQ(Parameters.Argv, nullptr) << Failing;
    EXPECT_EQ(Parameters.Argc, 0u) << Failing;
    EXPECT_TRUE(IsListEmpty(&ShellInfoObject.PendingFreeList)) << Failing;
    Refused = Refused || Status == EFI_OUT_OF_RESOURCES;
    Finished = Status == EFI_SUCCESS;
  }
  // Without one refusal the loop would have passed on its first run and shown nothing about
  // failures.
  EXPECT_TRUE(Refused);
  EXPECT_TRUE(Finished);
}

}  // namespace
