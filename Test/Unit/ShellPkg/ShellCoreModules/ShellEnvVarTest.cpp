// Shell variables against the host machine's real variable services, resets included.
#include "ShellEnvVar.h"

#include <Guid/ShellVariableGuid.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Machine.h"
#include "FakeMachine.h"

namespace {

// Drives the shell's variable calls and checks two places after them: the machine's variable store
// and the in-memory list mShellEnvList. Boot builds a machine over a file and points the global
// service tables at it, so calling it again acts as a reset. Put and Stored go straight to the
// store, past the shell code, while Listed copies a list out in its order. A test that boots again
// or uses Put sees an empty list until ShellEnvListLoad fills it.
constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 kNonVolatile = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
// A vendor GUID other than the shell's, for a variable that loading has to pass over.
constexpr EFI_GUID kOtherGuid = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};

// Equality covers the attributes too, so the right text with the wrong volatility still fails a
// comparison.
struct Variable {
  UINT32 Attributes;
  std::u16string Value;
  bool operator==(const Variable &) const = default;
};

struct Entry {
  std::u16string Key;
  Variable Var;
  bool operator==(const Entry &) const = default;
};

class ShellEnvVar : public testing::Test {
 protected:
  // The file goes before Boot, so that leftovers under the same name cannot become the first
  // machine's variables.
  ShellEnvVar() {
    FakeMachine::Get().Reset();  // the debug UART for assertion reports
    std::filesystem::remove(File);
    Boot();
  }
  // The list is emptied while the machine still exists, and the file is removed last, when no
  // machine is left to write it.
  ~ShellEnvVar() override {
    ShellEnvListDiscard(&mShellEnvList);
    Machine.reset();
    std::filesystem::remove(File);
  }

  // A reset: volatile variables go, non-volatile ones stay in the file; the shell's list starts empty.
  void Boot() {
    ShellEnvListDiscard(&mShellEnvList);
    // The old machine has to be gone before the next one opens the same file. Assigning the new
    // one alone would construct it while the old one still lived.
    Machine.reset();
    hostfw::MachineOptions Options;
    Options.variablesFile = File;
    Machine = std::make_unique<hostfw::Machine>(Options);
    // These globals would otherwise still point into the destroyed machine.
    gST = Machine->SystemTable();
    gBS = Machine->BootServices();
    gRT = Machine->RuntimeServices();
  }

  // The size is in bytes and leaves out the NUL, so u"1" is stored as 2 bytes. The list is not
  // touched. A failed assertion here returns from Put only, and the calling test runs on.
  void Put(const std::u16string &Name, UINT32 Attributes, const std::u16string &Value,
           const EFI_GUID &Guid = gShellVariableGuid) {
    ASSERT_EQ(Machine->Store().Set(Name.c_str(), &Guid, Attributes, Value.size() * 2, Value.data()), EFI_SUCCESS);
  }

  // Any failed read counts as absent, not just a missing name. The text is cut to the stored size
  // and not at a NUL, so a terminator written along with u"x" would show as a second character and
  // fail the comparison.
  std::optional<Variable> Stored(const std::u16string &Name) {
    std::u16string Data(40000, u'\0');
    UINTN Size = Data.size() * 2;
    UINT32 Attributes = 0;
    if (Machine->Store().Get(Name.c_str(), &gShellVariableGuid, &Attributes, &Size, Data.data()) != EFI_SUCCESS) {
      return std::nullopt;
    }
    EXPECT_EQ(Size % 2, 0u);
    Data.resize(Size / 2);
    return Variable{Attributes, Data};
  }

  static std::vector<Entry> Listed(EFI_LIST_ENTRY *List = &mShellEnvList) {
    std::vector<Entry> Result;
    for (EFI_LIST_ENTRY *Node = GetFirstNode(List); Node != List; Node = GetNextNode(List, Node)) {
      // The node's address is taken as the entry's, which holds only while the link is the first
      // member of SHELL_ENV_ENTRY.
      auto *E = reinterpret_cast<SHELL_ENV_ENTRY *>(Node);
      Result.push_back({E->Key, {E->Attributes, E->Value}});
    }
    return Result;
  }

  // The process id keeps test processes that run at the same time off each other's file.
  const std::filesystem::path File =
      std::filesystem::path(testing::TempDir()) / ("shellenv-" + std::to_string(::getpid()) + ".vars");
  std::unique_ptr<hostfw::Machine> Machine;
};

// Names are case-sensitive, so "path" and "Path" are two variables. Setting "path" again changes
// its entry where it stands: it is still at the front, ahead of "Path".
TEST_F(ShellEnvVar, SetStoresTheValueWithoutItsNulAndMirrorsIt) {
  ASSERT_EQ(ShellEnvSetVariable(u"path", u"fs0:\\efi", FALSE), EFI_SUCCESS);
  ASSERT_EQ(ShellEnvSetVariable(u"Path", u"x", TRUE), EFI_SUCCESS);
  EXPECT_EQ(Stored(u"path"), (Variable{kNonVolatile, u"fs0:\\efi"}));
  EXPECT_EQ(Stored(u"Path"), (Variable{kVolatile, u"x"}));
  EXPECT_EQ(Listed(), (std::vector<Entry>{{u"path", {kNonVolatile, u"fs0:\\efi"}}, {u"Path", {kVolatile, u"x"}}}));
  ASSERT_EQ(ShellEnvSetVariable(u"path", u"fs1:", FALSE), EFI_SUCCESS);
  EXPECT_EQ(Listed().front(), (Entry{u"path", {kNonVolatile, u"fs1:"}}));
}

TEST_F(ShellEnvVar, AnEmptyOrMissingValueDeletes) {
  for (const CHAR16 *Empty : {u"", static_cast<const CHAR16 *>(nullptr)}) {
    ASSERT_EQ(ShellEnvSetVariable(u"a", u"1", FALSE), EFI_SUCCESS);
    EXPECT_EQ(ShellEnvSetVariable(u"a", Empty, FALSE), EFI_SUCCESS);
    EXPECT_EQ(Stored(u"a"), std::nullopt);
    EXPECT_TRUE(Listed().empty());
  }
  // Deleting a name that was never set is reported, unlike the deletions above.
  EXPECT_EQ(ShellEnvSetVariable(u"never", u"", TRUE), EFI_NOT_FOUND);
}

// A variable's attributes cannot be changed by writing over it, so the old one has to be deleted
// first. The reset proves that it was: had the non-volatile "a" stayed in the file, it would be
// listed again beside "b".
TEST_F(ShellEnvVar, ChangingVolatilityReplacesTheVariableAndAResetKeepsOnlyNonVolatileOnes) {
  ASSERT_EQ(ShellEnvSetVariable(u"a", u"nv", FALSE), EFI_SUCCESS);
  ASSERT_EQ(ShellEnvSetVariable(u"a", u"v", TRUE), EFI_SUCCESS);
  EXPECT_EQ(Stored(u"a"), (Variable{kVolatile, u"v"}));
  EXPECT_EQ(Listed(), (std::vector<Entry>{{u"a", {kVolatile, u"v"}}}));
  ASSERT_EQ(ShellEnvSetVariable(u"b", u"kept", FALSE), EFI_SUCCESS);
  Boot();
  ASSERT_EQ(ShellEnvListLoad(&mShellEnvList), EFI_SUCCESS);
  EXPECT_EQ(Listed(), (std::vector<Entry>{{u"b", {kNonVolatile, u"kept"}}}));
}

TEST_F(ShellEnvVar, AFailedWriteKeepsTheOldValue) {
  ASSERT_EQ(ShellEnvSetVariable(u"a", u"old", FALSE), EFI_SUCCESS);
  // Too large for the store: the volatile write fails after the non-volatile one had to go.
  const std::u16string Huge(40000, u'x');
  // The value takes 80000 bytes. Once this write fails, the deleted "old" must be written back as
  // non-volatile, or the checks at the end find nothing.
  EXPECT_EQ(ShellEnvSetVariable(u"a", Huge.c_str(), TRUE), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(ShellEnvSetVariable(u"a", Huge.c_str(), FALSE), EFI_OUT_OF_RESOURCES);
  // From here even a small value cannot be written to "a", which tests a plain overwrite that
  // fails with the old value still stored.
  Machine->Store().FailWrites(u"a", EFI_DEVICE_ERROR);
  EXPECT_EQ(ShellEnvSetVariable(u"a", u"new", FALSE), EFI_DEVICE_ERROR);
  EXPECT_EQ(Stored(u"a"), (Variable{kNonVolatile, u"old"}));
  EXPECT_EQ(Listed(), (std::vector<Entry>{{u"a", {kNonVolatile, u"old"}}}));
}

// "other" is left out for its GUID and "ShellOpt" for its runtime access attribute, although it
// carries the shell's GUID. The long value (3000 bytes) and the 100-character name must arrive
// uncut.
TEST_F(ShellEnvVar, LoadTakesTheShellsOwnVariablesWhole) {
  const std::u16string Long(1500, u'v');
  const std::u16string LongName(100, u'n');
  Put(u"big", kNonVolatile, Long);
  Put(u"other", kVolatile, u"x", kOtherGuid);
  Put(u"ShellOpt", kNonVolatile | EFI_VARIABLE_RUNTIME_ACCESS, u"evil.efi");
  Put(LongName, kVolatile, u"1");
  Put(u"small", kVolatile, u"s");
  ASSERT_EQ(ShellEnvListLoad(&mShellEnvList), EFI_SUCCESS);
  EXPECT_EQ(Listed(),
            (std::vector<Entry>{
                {u"big", {kNonVolatile, Long}}, {LongName, {kVolatile, u"1"}}, {u"small", {kVolatile, u"s"}}}));
}

TEST_F(ShellEnvVar, ValuesThatAreNotWholeTextLoadWithoutReadingPastThem) {
  // Three bytes make one and a half characters. The missing high byte is read as zero, which gives
  // "ab".
  const UINT8 Odd[] = {'a', 0, 'b'};
  ASSERT_EQ(Machine->Store().Set(u"odd", &gShellVariableGuid, kVolatile, sizeof(Odd), Odd), EFI_SUCCESS);
  // Six bytes with a NUL in the middle: the listed value ends there, at "x".
  const CHAR16 Cut[] = {u'x', u'\0', u'y'};
  ASSERT_EQ(Machine->Store().Set(u"cut", &gShellVariableGuid, kVolatile, sizeof(Cut), Cut), EFI_SUCCESS);
  ASSERT_EQ(ShellEnvListLoad(&mShellEnvList), EFI_SUCCESS);
  EXPECT_EQ(Listed(), (std::vector<Entry>{{u"odd", {kVolatile, u"ab"}}, {u"cut", {kVolatile, u"x"}}}));
}

// The list stays empty here because Put bypasses it, so the answers can only come from the store.
// A missing variable counts as volatile, and the query still succeeds.
TEST_F(ShellEnvVar, VolatileQueryAnswersFromStorage) {
  Put(u"nv", kNonVolatile, u"1");
  Put(u"v", kVolatile, u"1");
  const std::pair<const CHAR16 *, BOOLEAN> Cases[] = {{u"nv", FALSE}, {u"v", TRUE}, {u"missing", TRUE}};
  for (const auto &[Name, Expected] : Cases) {
    // Starting from the opposite answer catches a query that succeeds without writing its result.
    BOOLEAN Volatile = !Expected;
    EXPECT_EQ(ShellEnvVolatileQuery(Name, &Volatile), EFI_SUCCESS);
    EXPECT_EQ(Volatile, Expected);
  }
}

TEST_F(ShellEnvVar, ListAddAndRemoveRefuseWhatTheyCannotDo) {
  // 4 is the size in bytes of u"v" with its NUL. A size of 0 is refused even with a valid value.
  EXPECT_EQ(ShellEnvListAdd(nullptr, u"v", 4, kVolatile), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ShellEnvListAdd(u"k", nullptr, 4, kVolatile), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ShellEnvListAdd(u"k", u"v", 0, kVolatile), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ShellEnvListRemove(u"k"), EFI_NOT_FOUND);
  EXPECT_EQ(ShellEnvListRemove(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ShellEnvSetVariable(nullptr, u"v", TRUE), EFI_INVALID_PARAMETER);
}

// Execute hands a child a replaced environment and puts the saved one back after it.
TEST_F(ShellEnvVar, AReplacedEnvironmentLivesInTheListAndNeverCostsNonVolatileVariables) {
  ASSERT_EQ(ShellEnvSetVariable(u"a", u"1", FALSE), EFI_SUCCESS);
  ASSERT_EQ(ShellEnvSetVariable(u"b", u"2", TRUE), EFI_SUCCESS);
  // The saved copy is a second list, filled from storage. Its head must be initialised before
  // entries can be linked to it.
  EFI_LIST_ENTRY Saved;
  InitListHead(&Saved);
  ASSERT_EQ(ShellEnvListLoad(&Saved), EFI_SUCCESS);
  // "b" replaces a volatile variable, "c" is new, and "a" collides with a non-volatile one.
  const CHAR16 *Environment[] = {u"b=3", u"c=4", u"a=9", nullptr};
  ASSERT_EQ(ShellEnvSetFromStrings(Environment), EFI_SUCCESS);
  EXPECT_EQ(Listed(),
            (std::vector<Entry>{{u"b", {kVolatile, u"3"}}, {u"c", {kVolatile, u"4"}}, {u"a", {kVolatile, u"9"}}}));
  // For "a" the list says 9 while storage keeps 1. Writing the 9 as volatile would have meant
  // deleting the stored variable first.
  EXPECT_EQ(Stored(u"a"), (Variable{kNonVolatile, u"1"}));
  EXPECT_EQ(Stored(u"c"), (Variable{kVolatile, u"4"}));

  // The saved entries move into the shell's list, which leaves Saved empty with nothing to free.
  ASSERT_EQ(ShellEnvReplaceAll(&Saved), EFI_SUCCESS);
  EXPECT_TRUE(IsListEmpty(&Saved));
  EXPECT_EQ(Listed(), (std::vector<Entry>{{u"a", {kNonVolatile, u"1"}}, {u"b", {kVolatile, u"2"}}}));
  EXPECT_EQ(Stored(u"b"), (Variable{kVolatile, u"2"}));
  // "c" is not among the saved entries, so putting them back deletes it from storage.
  EXPECT_EQ(Stored(u"c"), std::nullopt);
  EXPECT_EQ(ShellEnvSetVariable(u"a", nullptr, FALSE), EFI_SUCCESS);
}

TEST_F(ShellEnvVar, AChildThatNeverReturnsLeavesNonVolatileVariablesInStorage) {
  ASSERT_EQ(ShellEnvSetVariable(u"path", u"fs0:\\", FALSE), EFI_SUCCESS);
  const CHAR16 *Environment[] = {u"x=1", nullptr};
  ASSERT_EQ(ShellEnvSetFromStrings(Environment), EFI_SUCCESS);
  // A reset in place of ShellEnvReplaceAll: the saved environment is never put back, so "path" can
  // only come from the file.
  Boot();
  ASSERT_EQ(ShellEnvListLoad(&mShellEnvList), EFI_SUCCESS);
  EXPECT_EQ(Listed(), (std::vector<Entry>{{u"path", {kNonVolatile, u"fs0:\\"}}}));
}

TEST_F(ShellEnvVar, ABadEnvironmentTextChangesNothing) {
  ASSERT_EQ(ShellEnvSetVariable(u"b", u"2", TRUE), EFI_SUCCESS);
  // The good "x=1" stands before the bad string, so the strings must all be checked before the
  // first one is applied.
  const CHAR16 *NoEquals[] = {u"x=1", u"novalue", nullptr};
  const CHAR16 *NoName[] = {u"=1", nullptr};
  EXPECT_EQ(ShellEnvSetFromStrings(NoEquals), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ShellEnvSetFromStrings(NoName), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ShellEnvSetFromStrings(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Listed(), (std::vector<Entry>{{u"b", {kVolatile, u"2"}}}));
  EXPECT_EQ(Stored(u"x"), std::nullopt);
}

}  // namespace
