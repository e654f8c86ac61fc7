// Command-line expansion against a shell protocol of the test's own: its aliases and variables.
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include <Guid/ShellVariableGuid.h>
#include <Internal/ShellPool.h>
#include <Library/MemoryAllocationLib.h>

#include "Shell.h"
#include "ShellEnvVar.h"
#include "ShellExpand.h"
#include "ShellFixture.h"

namespace {

// Names in this order, as GetEnv (NULL) lists them.
const std::map<std::u16string, std::u16string> kVariables = {
    {u"a_ref", u"%cwd%%cwd%"}, {u"cwd", u"fs0:\\"}, {u"empty", u""}, {u"ref", u"%cwd%"}};
const std::map<std::u16string, std::u16string> kAliases = {{u"dir", u"ls"}, {u"probe", u"ls"}, {u"x", u"  y  "}};

CONST CHAR16 *EFIAPI TestGetEnv(CONST CHAR16 *Name) {
  static std::u16string Names;
  if (Name != nullptr) {
    const auto Found = kVariables.find(Name);
    return Found == kVariables.end() ? nullptr : Found->second.c_str();
  }
  Names.clear();
  for (const auto &[Key, Value] : kVariables) {
    Names += Key + u'\0';
  }
  Names += u'\0';
  return Names.c_str();
}

CONST CHAR16 *EFIAPI TestGetAlias(CONST CHAR16 *Alias, BOOLEAN *) {
  const auto Found = kAliases.find(Alias);
  return Found == kAliases.end() ? nullptr : Found->second.c_str();
}

SHELL_STATUS EFIAPI Unused(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  return SHELL_SUCCESS;
}
CONST CHAR16 *EFIAPI ManFile() {
  return u"ShellCommands";
}

class ExpandTest : public ShellFixture {
 protected:
  static constexpr std::u16string_view kNoMemory = u"(out of resources)";
  void SetUp() override {
    ShellFixture::SetUp();
    Shell.GetEnv = TestGetEnv;
    Shell.GetAlias = TestGetAlias;
    ASSERT_EQ(ShellCommandRegister(u"probe", Unused, ManFile, 0, u"", TRUE, nullptr, 1), EFI_SUCCESS);
  }
  void TearDown() override {
    while (ShellCommandCurrentScript() != nullptr) {
      ShellCommandPushPopScript(nullptr);
    }
    ShellFixture::TearDown();
  }
  // The expanded line, or kNoMemory. With Failing set, that allocation of the expansion fails.
  std::u16string Expand(const std::u16string &Line, UINT64 Failing = 0) {
    CHAR16 *Text = static_cast<CHAR16 *>(PoolAllocCopy((Line.size() + 1) * sizeof(CHAR16), Line.c_str()));
    Machine.Failures().FailNth(Failing);
    const EFI_STATUS Status = ShellExpandCommandLine(&Text);
    Machine.Failures().FailNth(0);
    if (Status == EFI_OUT_OF_RESOURCES) {
      EXPECT_EQ(Text, nullptr);
      return std::u16string(kNoMemory);
    }
    EXPECT_EQ(Status, EFI_SUCCESS);
    std::u16string Result = Text;
    PoolFree(Text);
    return Result;
  }
  // A running script whose loop variables are the {name, value} pairs; the script owns pool copies of them.
  static void RunScriptWith(std::initializer_list<std::pair<const char16_t *, const char16_t *>> Variables) {
    auto *Script = static_cast<SHELL_SCRIPT_FILE *>(PoolAllocZero(sizeof(SHELL_SCRIPT_FILE)));
    InitListHead(&Script->Lines);
    InitListHead(&Script->LoopVariables);
    for (const auto &[Name, Value] : Variables) {
      auto *Variable = static_cast<SHELL_ALIAS_ENTRY *>(PoolAllocZero(sizeof(SHELL_ALIAS_ENTRY)));
      Variable->Alias = ShellCopyText(Name);
      Variable->CommandString = ShellCopyText(Value);
      InsertEntryAtTail(&Script->LoopVariables, &Variable->Link);
    }
    ASSERT_EQ(ShellCommandPushPopScript(Script), Script);
  }
};

TEST_F(ExpandTest, Lines) {
  struct Case {
    std::u16string Line, Expanded;
  } const Cases[] = {
      {u"echo %cwd%", u"echo fs0:\\"},
      {u"echo ^%cwd%", u"echo %cwd%"},
      {u"  echo %cwd%%cwd%  ", u"echo fs0:\\fs0:\\"},
      {u"echo %CWD%", u"echo"},  // names match case-sensitively; the unknown one goes
      {u"echo %nosuchvar%x", u"echo x"},
      {u"echo %1", u"echo %1"},
      {u"echo %1x% b", u"echo %1x% b"},
      {u"echo 100%%", u"echo 100%%"},
      {u"echo %a-b% c", u"echo %a-b% c"},
      {u"echo \"%nosuch%\"", u"echo \"\""},
      {u"echo \"q\" %nosuch% \"r\"", u"echo \"q\"  \"r\""},
      {u"echo %a\"b% c", u"echo %a\"b% c"},
      {u"echo \"lone %x% y", u"echo \"lone %x% y"},
      {u"echo a%empty%b", u"echo ab"},
      {u"echo %a_ref%", u"echo fs0:\\fs0:\\"},  // a name later in the list is replaced in a value ...
      {u"echo %ref%", u"echo"},                 // ... an earlier one is not, and the reference goes
      {u"dir -r", u"ls -r"},
      {u"dir", u"ls"},
      {u"x  z", u"y    z"},
      {u"probe a", u"probe a"},  // a registered command outranks an alias of its name
      {u"echo dir", u"echo dir"},
      {u"ls -?", u"help ls -?"},
      {u"dir -?", u"help ls -?"},
      {u"ls \"-?\"", u"help ls \"-?\""},
      {u"ls a-?", u"ls a-?"},
      {u"ls ?", u"ls ?"},
      {u"ls \"x -?", u"ls \"x -?"},  // the tokenizer gives up at the quote without partner
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(Expand(C.Line), C.Expanded) << std::string(C.Line.begin(), C.Line.end());
  }
}

TEST_F(ExpandTest, LoopVariablesOfTheRunningScript) {
  EXPECT_EQ(Expand(u"echo %a %b"), u"echo %a %b");  // no script, no loop variables
  RunScriptWith({{u"%a", u"one"}, {u"%b", u"%cwd%"}});
  EXPECT_EQ(Expand(u"echo %a ^%a %b%a %A"), u"echo one %a one %A");
  EXPECT_EQ(Expand(u"echo %b"), u"echo");  // a loop value's reference is not replaced but removed
}

TEST_F(ExpandTest, WithoutMemoryTheLineIsFreed) {
  const std::size_t Blocks = Machine.GetMemory().PoolBlocks();
  UINT64 Failing = 1;
  for (; Failing < 20; ++Failing) {
    const std::u16string Result = Expand(u"dir %cwd% -?", Failing);
    EXPECT_EQ(Machine.GetMemory().PoolBlocks(), Blocks) << Failing;
    if (Result == u"help ls fs0:\\ -?") {
      break;
    }
    EXPECT_EQ(Result, kNoMemory) << Failing;
  }
  EXPECT_LT(Failing, 20u);
}

// The shell's own protocol: aliases from their variables, names from the environment list.
TEST_F(ExpandTest, TheShellsOwnAliasesAndVariables) {
  ShellInfoObject = {};
  InitListHead(&ShellInfoObject.PendingFreeList);
  gShellProtocolInstance = &mShellProtocol;
  const auto SetAlias = [](const CHAR16 *Name, const void *Data, UINTN Size, UINT32 Attributes) {
    ASSERT_EQ(
        gRT->SetVariable(const_cast<CHAR16 *>(Name), &gShellAliasGuid, Attributes, Size, const_cast<void *>(Data)),
        EFI_SUCCESS);
  };
  SetAlias(u"dir", u"ls", sizeof(u"ls"), EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
  SetAlias(u"md", u"mkdir", sizeof(u"mkdir"), EFI_VARIABLE_BOOTSERVICE_ACCESS);
  SetAlias(u"odd", "a\0b", 3, EFI_VARIABLE_BOOTSERVICE_ACCESS);  // no NUL of its own, half a character
  ASSERT_EQ(ShellEnvSetVariable(u"cwd", u"fs0:\\", TRUE), EFI_SUCCESS);
  ASSERT_EQ(ShellEnvSetVariable(u"Cwd", u"other", TRUE), EFI_SUCCESS);

  BOOLEAN Volatile = TRUE;
  ASSERT_NE(mShellProtocol.GetAlias(u"DIR", &Volatile), nullptr);
  EXPECT_EQ(std::u16string(mShellProtocol.GetAlias(u"DIR", &Volatile)), u"ls");
  EXPECT_FALSE(Volatile);
  ASSERT_NE(mShellProtocol.GetAlias(u"md", &Volatile), nullptr);
  EXPECT_TRUE(Volatile);
  EXPECT_EQ(mShellProtocol.GetAlias(u"nosuch", nullptr), nullptr);
  for (const auto &[Line, Expanded] : std::initializer_list<std::pair<std::u16string, std::u16string>>{
           {u"Dir %cwd% %Cwd%", u"ls fs0:\\ other"}, {u"md x", u"mkdir x"}, {u"odd", u"ab"}}) {
    EXPECT_EQ(Expand(Line), Expanded);
  }
  ShellEnvListDiscard(&mShellEnvList);
  ShellReleaseBufferList(&ShellInfoObject.PendingFreeList);
  gShellProtocolInstance = &Shell;
}

}  // namespace
