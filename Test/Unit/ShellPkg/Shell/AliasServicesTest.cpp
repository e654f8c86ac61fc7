// The alias services against the host machine's variable store.
#include <iterator>
#include <string>

#include <Guid/ShellVariableGuid.h>

#include "Shell.h"
#include "ShellAliases.h"
#include "ShellFixture.h"

namespace {

// Sets, reads and deletes shell aliases and checks the outcome in two ways: Stored reads the
// variable straight from the runtime services, Alias asks the shell. An alias is a variable under
// the alias GUID, with the alias as its name and the command as its text. SetUp registers "del"
// for "rm" as a built-in alias, which the refusals and the defaults depend on; registering it does
// not yet store a variable. The fixture's own setup runs first and its teardown last, as the
// variable store comes from there.
class AliasServicesTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // The head must be a valid empty list before the tests use the shell, since TearDown walks it
    // to release what was gathered.
    InitListHead(&ShellInfoObject.PendingFreeList);
    ASSERT_EQ(ShellCommandAddInitialAlias(u"rm", u"del"), EFI_SUCCESS);
  }
  void TearDown() override {
    ShellReleaseBufferList(&ShellInfoObject.PendingFreeList);
    ShellFixture::TearDown();
  }
  // The stored variable's text and attributes; an empty text when there is none.
  static std::u16string Stored(const char16_t *Name, UINT32 *Attributes = nullptr) {
    // Room for 64 characters with the NUL. A longer command would make GetVariable fail and read
    // as if there were no alias.
    CHAR16 Value[64] = {};
    UINTN Size = sizeof(Value);
    if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16 *>(Name), &gShellAliasGuid, Attributes, &Size, Value))) {
      return u"";
    }
    return Value;
  }
  static std::u16string Alias(const char16_t *Name, BOOLEAN *Volatile = nullptr) {
    CONST CHAR16 *Value = ShellGetAlias(Name, Volatile);
    // A string cannot be constructed from a null pointer, so a missing alias gets a text of its
    // own that also reads well in a failure.
    return Value == nullptr ? u"(none)" : Value;
  }
};

TEST_F(AliasServicesTest, SetAliasStoresTheNameInLowerCaseWithTheAttributesAsked) {
  // The command comes first and the alias second: "DIR2" becomes a variable named dir2 with the
  // text "ls". Lookups therefore find it in any case.
  ASSERT_EQ(ShellSetAlias(u"ls", u"DIR2", FALSE, FALSE), EFI_SUCCESS);
  ASSERT_EQ(ShellSetAlias(u"fs0:", u"Fl", FALSE, TRUE), EFI_SUCCESS);
  UINT32 Attributes = 0;
  EXPECT_EQ(Stored(u"dir2", &Attributes), u"ls");
  EXPECT_EQ(Attributes, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
  // Starts as the opposite of the expected answer, to show that the call really writes it.
  BOOLEAN Volatile = TRUE;
  EXPECT_EQ(Alias(u"Dir2", &Volatile), u"ls");
  EXPECT_FALSE(Volatile);
  EXPECT_EQ(Alias(u"FL", &Volatile), u"fs0:");
  EXPECT_TRUE(Volatile);
  EXPECT_EQ(Alias(u"nosuch"), u"(none)");
}

TEST_F(AliasServicesTest, SetAliasRefusals) {
  // Gives the table an existing alias to work on, for the row that makes an alias of "e" and for
  // the check that refusals change nothing.
  ASSERT_EQ(ShellSetAlias(u"echo", u"e", FALSE, FALSE), EFI_SUCCESS);
  struct Case {
    const char16_t *Command;
    const char16_t *Alias;
    BOOLEAN Replace;
    EFI_STATUS Status;
  } const kCases[] = {
      {u"ls", u"DEL", TRUE, EFI_ACCESS_DENIED},    // a built-in alias
      {u"ls", u"Rm", TRUE, EFI_ACCESS_DENIED},     // the command of one
      {u"del", nullptr, TRUE, EFI_ACCESS_DENIED},  // deleting a built-in alias
      {nullptr, u"x", TRUE, EFI_INVALID_PARAMETER}, {u"", u"x", TRUE, EFI_INVALID_PARAMETER},
      {u"e", u"z", FALSE, EFI_ACCESS_DENIED},  // an alias of an alias, without Replace
      {u"nosuch", nullptr, TRUE, EFI_NOT_FOUND},
  };
  // Some rows have null strings, which cannot be printed, so a failure names the row by its index.
  for (size_t Index = 0; Index < std::size(kCases); Index++) {
    const Case &Each = kCases[Index];
    EXPECT_EQ(ShellSetAlias(Each.Command, Each.Alias, Each.Replace, FALSE), Each.Status) << "case " << Index;
  }
  // The refused calls left the store as it was: "e" keeps its command and "z" was not created.
  EXPECT_EQ(Stored(u"e"), u"echo");
  EXPECT_EQ(Alias(u"z"), u"(none)");
  // Replace is FALSE here and the new command is stored all the same, so the flag does not guard
  // an existing alias against a new definition.
  EXPECT_EQ(ShellSetAlias(u"type", u"E", FALSE, FALSE), EFI_SUCCESS) << "an alias may be defined again";
  EXPECT_EQ(Stored(u"e"), u"type");
  EXPECT_EQ(ShellSetAlias(u"type", u"E", TRUE, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Stored(u"e"), u"type");
  // With a null alias the first argument is the alias to delete, again in any case.
  EXPECT_EQ(ShellSetAlias(u"E", nullptr, TRUE, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Alias(u"e"), u"(none)");
}

TEST_F(AliasServicesTest, TheListNamesOnlyAliasesAndGrowsForLongNames) {
  // A null name asks for the list of all aliases, which is null while none is stored. The built-in
  // one from SetUp does not appear in it.
  EXPECT_EQ(ShellGetAlias(nullptr, nullptr), nullptr);
  // A name of 100 characters, to make the listing enlarge the buffer it reads variable names into.
  const std::u16string Long(100, u'l');
  ASSERT_EQ(ShellSetAlias(u"ls", Long.c_str(), FALSE, FALSE), EFI_SUCCESS);
  ASSERT_EQ(ShellSetAlias(u"cp", u"c", FALSE, TRUE), EFI_SUCCESS);
  // A variable under another GUID, which the listing must pass over. The size of 4 bytes is the
  // letter and its NUL.
  ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(u"other"), &gShellVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, 4,
                             const_cast<CHAR16 *>(u"x")),
            EFI_SUCCESS);
  CONST CHAR16 *List = ShellGetAlias(nullptr, nullptr);
  ASSERT_NE(List, nullptr);
  const std::u16string Text = List;
  // Each name is followed by a semicolon: 100 + 1 for the long one and 1 + 1 for "c" make 103. The
  // exact length also shows that "other" is not listed.
  EXPECT_EQ(Text.size(), Long.size() + 3);
  EXPECT_NE(Text.find(Long + u";"), std::u16string::npos);
  EXPECT_NE(Text.find(u"c;"), std::u16string::npos);
}

TEST_F(AliasServicesTest, DefaultAliasesAreVolatileAndReplaceAStoredOneOfTheirName) {
  // ShellSetAlias would refuse "del" as built in, so the older value is planted with
  // ShellWriteAlias, which takes the alias first and the command second.
  ASSERT_EQ(ShellWriteAlias(u"del", u"echo", FALSE), EFI_SUCCESS);
  ShellSetDefaultAliases();
  BOOLEAN Volatile = FALSE;
  // Reads "rm" where "echo" was stored, and as volatile.
  EXPECT_EQ(Alias(u"del", &Volatile), u"rm");
  EXPECT_TRUE(Volatile);
}

}  // namespace
