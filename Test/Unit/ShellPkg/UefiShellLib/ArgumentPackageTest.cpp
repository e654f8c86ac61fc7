// Parsing words against flag tables, and what the package answers afterwards.
#include <vector>

#include "ShellFixture.h"

namespace {

// One flag of each kind used here. The entry with a null name ends the table.
constexpr SHELL_FLAG_ITEM kTable[] = {
    {u"-d", ShellFlagValue},     {u"-v", ShellFlagPlain},     {u"-a", ShellFlagPrefixed}, {u"-r", ShellFlagRestValues},
    {u"-t", ShellFlagTwoValues}, {u"-s", ShellFlagTimeValue}, {nullptr, ShellFlagPlain}};

class ArgumentPackageTest : public ShellFixture {
 protected:
  // Parses Words into Package and can be called repeatedly in a test, since it frees the previous
  // package first. The problem word is copied into ProblemWord, empty when there is none, and the
  // pool string is freed here because the caller owns it.
  EFI_STATUS Parse(std::vector<const CHAR16 *> Words, BOOLEAN NumbersAreValues = FALSE) {
    ShellArgsFree(Package);
    Package = nullptr;
    CHAR16 *Problem = nullptr;
    const EFI_STATUS Status =
        ShellArgsParseArgv(kTable, &Package, &Problem, Words.data(), Words.size(), NumbersAreValues);
    ProblemWord = Problem == nullptr ? u"" : Problem;
    if (Problem != nullptr) {
      PoolFree(Problem);
    }
    return Status;
  }
  // Makes a null value visible as "(null)", so that a flag without a value differs from one with
  // an empty value.
  static std::u16string Text(const CHAR16 *Value) { return Value == nullptr ? u"(null)" : Value; }
  void TearDown() override {
    ShellArgsFree(Package);
    ShellFixture::TearDown();
  }

  SHELL_ARG_PACKAGE *Package = nullptr;
  std::u16string ProblemWord;
};

TEST_F(ArgumentPackageTest, FlagsValuesAndPositions) {
  struct Case {
    std::vector<const CHAR16 *> Words;
    const CHAR16 *Flag;
    std::u16string Value;  // of Flag; "(null)" when it has none
    UINTN Positional;      // the command name included
    std::u16string First;  // positional 1
  } const Cases[] = {
      {{u"map", u"-d", u"fs0:"}, u"-d", u"fs0:", 1, u"(null)"},
      {{u"map", u"-d", u"-v"}, u"-d", u"(null)", 1, u"(null)"},
      {{u"map", u"-V", u"x"}, u"-v", u"(null)", 2, u"x"},
      {{u"x", u"-d", u"a", u"-d", u"b"}, u"-d", u"b", 1, u"(null)"},
      {{u"ls", u"-ahs"}, u"-a", u"hs", 1, u"(null)"},
      {{u"ls", u"-a"}, u"-a", u"", 1, u"(null)"},
      {{u"help", u"-r", u"a", u"b", u"c"}, u"-r", u"a b c", 1, u"(null)"},
      {{u"help", u"-r", u"a", u"-v", u"c"}, u"-r", u"a", 2, u"c"},
      {{u"x", u"-t", u"a", u"b", u"c"}, u"-t", u"a b", 2, u"c"},
      {{u"x", u"^-y"}, u"-v", u"", 2, u"-y"},
  };
  for (const Case &C : Cases) {
    ASSERT_EQ(Parse(C.Words), EFI_SUCCESS);
    // An empty Value together with -v marks the case where the flag must be absent. The empty
    // value of a bare -a is a real one and is checked in the other branch.
    if (C.Value.empty() && StrCompare(C.Flag, u"-v") == 0) {
      EXPECT_FALSE(ShellArgsHasFlag(Package, C.Flag));
    } else {
      EXPECT_TRUE(ShellArgsHasFlag(Package, C.Flag)) << std::string(C.Flag, C.Flag + 2);
      EXPECT_EQ(Text(ShellArgsGetValue(Package, C.Flag)), C.Value);
    }
    EXPECT_EQ(ShellArgsCountPositional(Package), C.Positional);
    EXPECT_EQ(Text(ShellArgsGetPositional(Package, 0)), std::u16string(C.Words[0]));
    EXPECT_EQ(Text(ShellArgsGetPositional(Package, 1)), C.First);
  }
}

TEST_F(ArgumentPackageTest, UpperCasePrefixedFlagParsesButIsNotFoundByItsKey) {
  // Parsing accepts the prefix in either case, but looking up the table's key does not find it
  // afterwards. A plain flag differs: -V is found as -v in the test above.
  ASSERT_EQ(Parse({u"ls", u"-AHS"}), EFI_SUCCESS);
  EXPECT_FALSE(ShellArgsHasFlag(Package, u"-a"));
}

TEST_F(ArgumentPackageTest, UnknownFlagsAndNumbers) {
  struct Case {
    std::vector<const CHAR16 *> Words;
    BOOLEAN NumbersAreValues;
    EFI_STATUS Status;
    std::u16string Problem;
  } const Cases[] = {
      {{u"x", u"-x"}, FALSE, EFI_VOLUME_CORRUPTED, u"-x"},
      {{u"x", u"/x"}, FALSE, EFI_VOLUME_CORRUPTED, u"/x"},
      {{u"x", u"+x"}, FALSE, EFI_VOLUME_CORRUPTED, u"+x"},
      {{u"x", u"-5"}, FALSE, EFI_VOLUME_CORRUPTED, u"-5"},
      {{u"x", u"-5"}, TRUE, EFI_SUCCESS, u""},
      {{u"x", u"-d", u"-5"}, TRUE, EFI_SUCCESS, u""},
      {{u"x", u"-s", u"-08:00"}, TRUE, EFI_SUCCESS, u""},
      {{u"x", u"-d", u"-08:00"}, TRUE, EFI_VOLUME_CORRUPTED, u"-08:00"},
      {{u"x", u"-?", u"-b"}, FALSE, EFI_SUCCESS, u""},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(Parse(C.Words, C.NumbersAreValues), C.Status) << std::string(C.Words[1], C.Words[1] + 2);
    EXPECT_EQ(ProblemWord, C.Problem);
    // A package exists exactly when parsing succeeded.
    EXPECT_EQ(Package == nullptr, C.Status != EFI_SUCCESS);
  }
  ASSERT_EQ(Parse({u"x", u"-s", u"-08:00"}, TRUE), EFI_SUCCESS);
  EXPECT_EQ(Text(ShellArgsGetValue(Package, u"-s")), u"-08:00");
}

}  // namespace
