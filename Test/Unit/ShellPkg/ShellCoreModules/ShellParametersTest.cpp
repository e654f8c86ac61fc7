// Cutting command lines into argument vectors, and swapping a parameters instance's vector.
#include "ShellParametersProtocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FakeMachine.h"

namespace {

using Args = std::vector<std::u16string>;

// Runs the splitting calls against a fake machine that records live pool blocks. Reset gives a
// test a fresh start, and TearDown fails it if a block is still live, so a vector obtained here
// must go back through ShellFreeArguments before the test ends.
class ShellParameters : public testing::Test {
 protected:
  void SetUp() override { Machine.Reset(); }
  void TearDown() override { EXPECT_TRUE(Machine.Live.empty()) << "pool leaked"; }

  // The split's status and, on success, its vector (which is freed here).
  static std::pair<EFI_STATUS, Args> Split(const CHAR16 *Line, BOOLEAN StripQuotes) {
    // Neither start value is a valid result. A split that failed without setting its outputs would
    // send the loop below through address 1.
    CHAR16 **Argv = reinterpret_cast<CHAR16 **>(1);
    UINTN Argc = 99;
    const EFI_STATUS Status = ShellSplitCommandLine(Line, StripQuotes, &Argv, &Argc);
    Args Result;
    for (UINTN Index = 0; Index < Argc; ++Index) {
      Result.emplace_back(Argv[Index]);
    }
    // No parameters means a null vector and not an empty block, after a failure as well. The free
    // below therefore has to accept null.
    EXPECT_EQ(Argc == 0, Argv == nullptr);
    ShellFreeArguments(Argv);
    return {Status, Result};
  }

  FakeMachine &Machine = FakeMachine::Get();
};

struct SplitCase {
  const CHAR16 *Line;
  BOOLEAN StripQuotes;
  EFI_STATUS Status;
  Args Expected;
};

// Keeping the quotes does not keep the carets: ^"d becomes "d either way. A pair of quotes alone
// makes one empty parameter, and quotes inside a word join its parts, so a"b c"d is ab cd. Tabs
// are trimmed at the ends of a line but do not separate words within it. A '^' at the very end is
// dropped, and an unclosed quote fails the whole line.
TEST_F(ShellParameters, LinesSplitIntoTheseVectors) {
  const SplitCase Cases[] = {
      {u"a \"b c\" ^\"d", TRUE, EFI_SUCCESS, {u"a", u"b c", u"\"d"}},
      {u"a \"b c\" ^\"d", FALSE, EFI_SUCCESS, {u"a", u"\"b c\"", u"\"d"}},
      {u"\"\"", TRUE, EFI_SUCCESS, {u""}},
      {u"a\tb", TRUE, EFI_SUCCESS, {u"a\tb"}},
      {u"\t a   b \t", TRUE, EFI_SUCCESS, {u"a", u"b"}},
      {u"a\"b c\"d e", TRUE, EFI_SUCCESS, {u"ab cd", u"e"}},
      {u"\"a^\"b\" c", TRUE, EFI_SUCCESS, {u"a\"b", u"c"}},
      {u"a^ b ^^ x^", TRUE, EFI_SUCCESS, {u"a b", u"^", u"x"}},
      {u"echo a>b|c%d%", TRUE, EFI_SUCCESS, {u"echo", u"a>b|c%d%"}},
      {u"a \"b", TRUE, EFI_INVALID_PARAMETER, {}},
      {u"\"", FALSE, EFI_INVALID_PARAMETER, {}},
      {u"", TRUE, EFI_SUCCESS, {}},
      {nullptr, TRUE, EFI_SUCCESS, {}},
      {u" \t ", TRUE, EFI_SUCCESS, {}},
  };
  for (const SplitCase &Case : Cases) {
    // A string cannot be built from a null pointer, so the null line needs a text of its own for
    // the trace.
    const std::u16string Shown = Case.Line == nullptr ? u"(null)" : Case.Line;
    SCOPED_TRACE(std::string(Shown.begin(), Shown.end()));
    const auto [Status, Got] = Split(Case.Line, Case.StripQuotes);
    EXPECT_EQ(Status, Case.Status);
    EXPECT_EQ(Got, Case.Expected);
  }
}

// Lines with as many parameters as a split keeps the places of, and more, which it walks again to fill.
TEST_F(ShellParameters, LongLinesSplitAsShortOnes) {
  for (const int Words : {16, 17, 40}) {
    SCOPED_TRACE(Words);
    std::u16string Line;
    Args Expected;
    for (int Index = 0; Index < Words; ++Index) {
      const std::u16string Word = u"w" + std::u16string(1, CHAR16(u'a' + Index % 26));
      // Both kinds of quote are mixed in: word 0 is written "wa x" in quotes and loses them, while
      // word 1 is written ^"wb and keeps its quote as text.
      Line += (Index % 3 == 0 ? u"\"" + Word + u" x\"" : u"^\"" + Word) + u"  ";
      Expected.push_back(Index % 3 == 0 ? Word + u" x" : u"\"" + Word);
    }
    const auto [Status, Got] = Split(Line.c_str(), TRUE);
    EXPECT_EQ(Status, EFI_SUCCESS);
    EXPECT_EQ(Got, Expected);
    // The added quote follows two blanks, so it opens a last parameter that never closes. The
    // error must be found however many good words come before it.
    EXPECT_EQ(Split((Line + u"\"").c_str(), TRUE).first, EFI_INVALID_PARAMETER);
  }
}

TEST_F(ShellParameters, TakingAParameterReportsWhatStopsIt) {
  // Room for three characters and a NUL, 8 bytes in all. "abcd" needs 10.
  CHAR16 Buffer[4];
  const CHAR16 *Line = u"  abcd x";
  const CHAR16 *Walker = Line;
  EXPECT_EQ(ShellTakeParameter(&Walker, Buffer, sizeof(Buffer), TRUE), EFI_BUFFER_TOO_SMALL);
  // The walker has not moved, not even past the leading blanks, so the caller can try again with a
  // larger buffer.
  EXPECT_EQ(Walker, Line);
  // Offset 6 is the blank before "x", which is skipped.
  Walker = Line + 6;
  ASSERT_EQ(ShellTakeParameter(&Walker, Buffer, sizeof(Buffer), TRUE), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Buffer), u"x");
  EXPECT_EQ(*Walker, u'\0');
  // At the end of the line there is nothing to take. The walker becomes null, which tells this
  // from the short buffer above, where it stays put.
  EXPECT_EQ(ShellTakeParameter(&Walker, Buffer, sizeof(Buffer), TRUE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Walker, nullptr);
  Walker = u"\"ab";
  EXPECT_EQ(ShellTakeParameter(&Walker, Buffer, sizeof(Buffer), TRUE), EFI_NOT_FOUND);
  EXPECT_EQ(Walker, nullptr);
  EXPECT_EQ(ShellTakeParameter(nullptr, Buffer, sizeof(Buffer), TRUE), EFI_INVALID_PARAMETER);
}

// Only '^' matters to this scan, not quotes. The blank at 2 and the quote at 5 are escaped, so the
// first hits are at 8 and 7.
TEST_F(ShellParameters, FindFirstOfSkipsEscapedCharacters) {
  const CHAR16 *Text = u"a^ b^\"c\" d";
  EXPECT_EQ(ShellFindFirstOf(Text, u" "), Text + 8);
  EXPECT_EQ(ShellFindFirstOf(Text, u"\""), Text + 7);
  EXPECT_EQ(ShellFindFirstOf(Text, u"x"), nullptr);
  // Sets of one, two and more members, in and past ASCII.
  const CHAR16 *Wide = u"\u00e9A\u4e2d|\u00e8~^\u00e8";
  EXPECT_EQ(ShellFindFirstOf(Wide, u"|"), Wide + 3);
  EXPECT_EQ(ShellFindFirstOf(Wide, u"~\u00e8"), Wide + 4);
  EXPECT_EQ(ShellFindFirstOf(Wide, u"\u4e2d"), Wide + 2);
  EXPECT_EQ(ShellFindFirstOf(Wide + 5, u"\u00e8"), nullptr);
  EXPECT_EQ(ShellFindFirstOf(Wide, u"a\u0100"), nullptr);
  EXPECT_EQ(ShellFindFirstOf(Wide, u"~x|"), Wide + 3);
  EXPECT_EQ(ShellFindFirstOf(Wide + 5, u"x\u00e8yz"), nullptr);
}

// Replacing hands the old vector to the caller, who must keep it until it is put back. Putting
// back frees the replacement and clears both saved values, so the original is the only vector left
// to free at the end.
TEST_F(ShellParameters, ReplaceThenPutBackRestoresTheInstance) {
  CHAR16 **Original = nullptr;
  UINTN OriginalCount = 0;
  ASSERT_EQ(ShellSplitCommandLine(u"Shell.efi -nomap", TRUE, &Original, &OriginalCount), EFI_SUCCESS);
  EFI_SHELL_PARAMETERS_PROTOCOL Parameters = {Original, OriginalCount, nullptr, nullptr, nullptr};
  CHAR16 **OldArgv = nullptr;
  UINTN OldArgc = 0;
  ASSERT_EQ(ShellReplaceArguments(&Parameters, u"ls \"a b\"", TRUE, &OldArgv, &OldArgc), EFI_SUCCESS);
  ASSERT_EQ(Parameters.Argc, 2u);
  EXPECT_EQ(std::u16string(Parameters.Argv[1]), u"a b");
  ShellPutBackArguments(&Parameters, &OldArgv, &OldArgc);
  EXPECT_EQ(Parameters.Argv, Original);
  EXPECT_EQ(Parameters.Argc, OriginalCount);
  EXPECT_EQ(OldArgv, nullptr);
  EXPECT_EQ(OldArgc, 0u);
  // A replacement that fails leaves an empty vector that is put back the same way.
  ASSERT_EQ(ShellReplaceArguments(&Parameters, u"a \"b", TRUE, &OldArgv, &OldArgc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Parameters.Argc, 0u);
  ShellPutBackArguments(&Parameters, &OldArgv, &OldArgc);
  EXPECT_EQ(Parameters.Argv, Original);
  ShellFreeArguments(Parameters.Argv);
}

TEST_F(ShellParameters, NoMemoryAtAnyStepFailsCleanly) {
  // Each pass allows one more allocation than the last, until the split succeeds. That fails every
  // allocation of the split in turn without the test knowing how many there are.
  for (int Successes = 0;; ++Successes) {
    SCOPED_TRACE(Successes);
    Machine.AllocationsBeforeFailure = Successes;
    const auto [Status, Got] = Split(u"a b c", TRUE);
    // Allocation works again before the checks and the next pass, and both settings have to be put
    // back for that.
    Machine.AllocationsBeforeFailure = -1;
    Machine.FailAllocations = false;
    EXPECT_TRUE(Machine.Live.empty());
    if (Status == EFI_SUCCESS) {
      EXPECT_EQ(Got, (Args{u"a", u"b", u"c"}));
      break;
    }
    EXPECT_EQ(Status, EFI_OUT_OF_RESOURCES);
    EXPECT_TRUE(Got.empty());
  }
}

// An image's vector: its own path in place of the word that named it, the rest as split.
TEST_F(ShellParameters, FirstArgumentReplacedInANewBlock) {
  struct Case {
    const CHAR16 *Line;
    Args Expected;
  } const Cases[] = {
      {u"", {u"FS0:\\p.efi"}},
      {u"p \"a b\" c", {u"FS0:\\p.efi", u"a b", u"c"}},
  };
  for (const Case &C : Cases) {
    CHAR16 **Argv = nullptr;
    UINTN Argc = 0;
    ASSERT_EQ(ShellSplitCommandLine(C.Line, TRUE, &Argv, &Argc), EFI_SUCCESS);
    // An empty line arrives here as a null vector with a count of 0 and leaves with one argument.
    // Otherwise the count stays and the old block has to be freed, or TearDown reports it.
    ASSERT_EQ(ShellReplaceFirstArgument(&Argv, &Argc, u"FS0:\\p.efi"), EFI_SUCCESS);
    EXPECT_EQ(Args(Argv, Argv + Argc), C.Expected);
    ShellFreeArguments(Argv);
  }
  // Without memory the split vector stays whole, for the caller to free.
  CHAR16 **Argv = nullptr;
  UINTN Argc = 0;
  ASSERT_EQ(ShellSplitCommandLine(u"p a", TRUE, &Argv, &Argc), EFI_SUCCESS);
  // The very next allocation fails, which is the one for the new block.
  Machine.AllocationsBeforeFailure = 0;
  EXPECT_EQ(ShellReplaceFirstArgument(&Argv, &Argc, u"FS0:\\p.efi"), EFI_OUT_OF_RESOURCES);
  Machine.AllocationsBeforeFailure = -1;
  Machine.FailAllocations = false;
  EXPECT_EQ(Args(Argv, Argv + Argc), (Args{u"p", u"a"}));
  ShellFreeArguments(Argv);
}

}  // namespace
