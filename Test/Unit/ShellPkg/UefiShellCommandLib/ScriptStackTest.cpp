// The stack of running scripts and the exit request.
#include <Library/MemoryAllocationLib.h>

#include "ShellFixture.h"

namespace {

using ScriptStackTest = ShellFixture;

// Every block comes from the pool because popping the script frees them all. Only the first ten
// arguments get a string; Argc 12 leaves two null slots, and Argc 0 leaves Argv itself null.
SHELL_SCRIPT_FILE *NewScript(const CHAR16 *Name, UINTN Argc) {
  auto *Script = static_cast<SHELL_SCRIPT_FILE *>(PoolAllocZero(sizeof(SHELL_SCRIPT_FILE)));
  Script->ScriptName = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Name), Name));
  InitListHead(&Script->Lines);
  InitListHead(&Script->LoopVariables);
  Script->Argc = Argc;
  if (Argc != 0) {
    Script->Argv = static_cast<CHAR16 **>(PoolAllocZero(Argc * sizeof(CHAR16 *)));
    for (UINTN Index = 0; Index < Argc && Index < 10; ++Index) {
      Script->Argv[Index] = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(u"arg"), u"arg"));
    }
  }
  auto *Line = static_cast<SHELL_SCRIPT_LINE *>(PoolAllocZero(sizeof(SHELL_SCRIPT_LINE)));
  Line->LineNumber = 1;
  Line->Text = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(u"echo"), u"echo"));
  Line->Data = PoolAllocZero(8);
  InsertEntryAtTail(&Script->Lines, &Line->Link);
  // CurrentLine points at the line the list already holds, so freeing it separately would free it
  // twice.
  Script->CurrentLine = Line;
  return Script;
}

TEST_F(ScriptStackTest, NestedScriptsPopBackToTheOuterOne) {
  EXPECT_EQ(ShellCommandCurrentScript(), nullptr);
  // Null asks for a pop, which on an empty stack returns null.
  EXPECT_EQ(ShellCommandPushPopScript(nullptr), nullptr);
  SHELL_SCRIPT_FILE *Outer = NewScript(u"outer.nsh", 12);
  SHELL_SCRIPT_LINE *OuterLine = Outer->CurrentLine;
  SHELL_SCRIPT_FILE *Inner = NewScript(u"inner.nsh", 0);
  EXPECT_EQ(ShellCommandPushPopScript(Outer), Outer);
  EXPECT_EQ(ShellCommandPushPopScript(Inner), Inner);
  EXPECT_EQ(ShellCommandCurrentScript(), Inner);
  // Popping frees Inner and returns the script that is now on top, with its current line
  // untouched.
  EXPECT_EQ(ShellCommandPushPopScript(nullptr), Outer);
  EXPECT_EQ(Outer->CurrentLine, OuterLine);
  // The pool catches a double free or a free of the two NULL slots past the tenth argument.
  EXPECT_EQ(ShellCommandPushPopScript(nullptr), nullptr);
}

// The steps build on each other, so their order matters. Code 5 raises a request; the next call
// withdraws it whatever its arguments, yet its code 7 is still stored. Scripted is true only while
// a request raised with ScriptOnly is pending.
TEST_F(ScriptStackTest, ToggleRaisesAndWithdrawsTheExitRequest) {
  struct Step {
    BOOLEAN ScriptOnly;
    UINT64 Code;
    BOOLEAN Pending, Scripted;
  } const Steps[] = {{TRUE, 5, TRUE, TRUE}, {TRUE, 7, FALSE, FALSE}, {FALSE, 9, TRUE, FALSE}, {FALSE, 0, FALSE, FALSE}};
  for (const Step &S : Steps) {
    ShellCommandToggleExit(S.ScriptOnly, S.Code);
    EXPECT_EQ(ShellCommandExitPending(), S.Pending);
    EXPECT_EQ(ShellCommandGetScriptExit(), S.Scripted);
    EXPECT_EQ(ShellCommandExitValue(), S.Code);
  }
}

TEST_F(ScriptStackTest, FreeingANullScriptDoesNothing) {
  // There is nothing to compare; the test passes if the call returns.
  ShellCommandFreeScript(nullptr);
}

}  // namespace
