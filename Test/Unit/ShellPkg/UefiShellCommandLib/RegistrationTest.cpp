// Registered commands, built-in aliases, profiles and the collation they are compared with.
#include <string>
#include <vector>

#include "ShellFixture.h"

namespace {

SHELL_STATUS EFIAPI Handler(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  return 0;
}
CONST CHAR16 *EFIAPI ManFile() {
  return u"ShellCommands";
}

class RegistrationTest : public ShellFixture {
 protected:
  // Registers with defaults that suit most tests: level 0 is supported and an empty profile adds
  // nothing to the profile list.
  EFI_STATUS Register(const CHAR16 *Name, UINT32 Level = 0, const CHAR16 *Profile = u"") {
    return ShellCommandRegister(Name, Handler, ManFile, Level, Profile, TRUE, nullptr, 1);
  }
  // Walks a list in link order and collects one string member from each record. The cast from node
  // to record holds only while the link is the record's first member. Record is deduced from the
  // member pointer, so the same walk serves commands and aliases.
  template <typename Record>
  static std::vector<std::u16string> Names(EFI_LIST_ENTRY *List, CHAR16 *Record::*Key) {
    std::vector<std::u16string> Out;
    for (EFI_LIST_ENTRY *Node = GetFirstNode(List); Node != List; Node = GetNextNode(List, Node)) {
      Out.push_back(reinterpret_cast<Record *>(Node)->*Key);
    }
    return Out;
  }
};

TEST_F(RegistrationTest, CommandsStaySortedAndUniqueWithoutRegardToCase) {
  EXPECT_EQ(Register(u"set"), EFI_SUCCESS);
  EXPECT_EQ(Register(u"cd"), EFI_SUCCESS);
  EXPECT_EQ(Register(u"ls"), EFI_SUCCESS);
  // "LS" collides with "ls", and the refused registration leaves the first spelling in the list.
  EXPECT_EQ(Register(u"LS"), EFI_ALREADY_STARTED);
  EXPECT_EQ(Register(u"deep", SHELL_SUPPORT_LEVEL + 1), EFI_UNSUPPORTED);
  EXPECT_EQ(Names(&mRegisteredCommandList, &SHELL_COMMAND_ENTRY::CommandString),
            (std::vector<std::u16string>{u"cd", u"ls", u"set"}));
  EXPECT_TRUE(ShellCommandIsRegistered(u"Set"));
  EXPECT_FALSE(ShellCommandIsRegistered(u"deep"));
  ASSERT_NE(ShellCommandFind(u"CD"), nullptr);
  EXPECT_EQ(std::u16string(ShellCommandFind(u"CD")->CommandString), u"cd");
}

// Lookups remember what they found and stop early in the sorted list: asked in any order and case, before,
// between and after the registered names, each finds its own entry or none.
TEST_F(RegistrationTest, LookupsFindTheirOwnEntryInAnyOrder) {
  // Registered out of order, with names that share beginnings, such as "endfor", "endif" and
  // "else", so that a lookup stopping too early or matching only a prefix would show.
  const std::vector<std::u16string> Registered = {u"for",  u"endfor", u"if", u"endif", u"else", u"goto",
                                                  u"echo", u"ls",     u"cp", u"z9",    u"a",    u"zz"};
  for (const std::u16string &Name : Registered) {
    ASSERT_EQ(Register(Name.c_str()), EFI_SUCCESS);
  }
  // "end" and "fo" are beginnings of registered names and "endforx" extends one; none of them may
  // match.
  const std::vector<std::u16string> Missing = {u"", u"0", u"b", u"end", u"endforx", u"fo", u"zzz", u"~"};
  // Later rounds start with whatever the misses of the round before left remembered.
  for (int Round = 0; Round < 3; ++Round) {
    for (const std::u16string &Name : Registered) {
      std::u16string Upper = Name;
      for (CHAR16 &C : Upper) {
        // Only a to z are shifted, so the digit in "z9" stays as it is.
        C = C >= u'a' && C <= u'z' ? CHAR16(C - 0x20) : C;
      }
      for (const std::u16string &Asked : {Name, Upper}) {
        SHELL_COMMAND_ENTRY *Entry = ShellCommandFind(Asked.c_str());
        ASSERT_NE(Entry, nullptr) << std::string(Asked.begin(), Asked.end());
        EXPECT_EQ(std::u16string(Entry->CommandString), Name);
      }
    }
    for (const std::u16string &Name : Missing) {
      EXPECT_EQ(ShellCommandFind(Name.c_str()), nullptr) << std::string(Name.begin(), Name.end());
    }
  }
}

// The list does not exist until a profile is named. Each new name is appended with a closing ';',
// while the repeated "Driver1" and the empty profile add nothing.
TEST_F(RegistrationTest, ProfilesListedOnceInFirstRegistrationOrder) {
  EXPECT_EQ(mProfileList, nullptr);
  Register(u"a", 0, u"Driver1");
  Register(u"b", 0, u"Debug1");
  Register(u"c", 0, u"Driver1");
  Register(u"d", 0, u"");
  // A name that is part of another is a profile of its own.
  Register(u"e", 0, u"Debug");
  ASSERT_NE(mProfileList, nullptr);
  EXPECT_EQ(std::u16string(mProfileList), u";Driver1;Debug1;Debug;");
}

// The command comes first and its alias second. The list is ordered by alias, so "cd..", "del",
// "dir" results from adding del, dir, cd.. in turn.
TEST_F(RegistrationTest, InitialAliasesSortedAndKnownByEitherName) {
  ASSERT_EQ(ShellCommandAddInitialAlias(u"rm", u"del"), EFI_SUCCESS);
  ASSERT_EQ(ShellCommandAddInitialAlias(u"ls", u"dir"), EFI_SUCCESS);
  ASSERT_EQ(ShellCommandAddInitialAlias(u"cd ..", u"cd.."), EFI_SUCCESS);
  EXPECT_EQ(Names(&mInitialAliasList, &SHELL_ALIAS_ENTRY::Alias),
            (std::vector<std::u16string>{u"cd..", u"del", u"dir"}));
  EXPECT_TRUE(ShellCommandIsInitialAlias(u"DIR"));
  EXPECT_TRUE(ShellCommandIsInitialAlias(u"ls"));
  EXPECT_FALSE(ShellCommandIsInitialAlias(u"copy"));
}

TEST_F(RegistrationTest, CollationOnceChosenSurvivesTheLossOfThePlatformLanguage) {
  ASSERT_NE(gShellCollation, nullptr);
  // Setting a variable with size 0 deletes it.
  ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(u"PlatformLang"), &gEfiGlobalVariableGuid, 0, 0, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(ShellCommandInitCollation(), EFI_SUCCESS);
  // With the pointer cleared, initialization has to choose again, and without a language it
  // cannot.
  gShellCollation = nullptr;
  EXPECT_EQ(ShellCommandInitCollation(), EFI_UNSUPPORTED);
}

TEST_F(RegistrationTest, NoCollationForALanguageNoInstanceSupports) {
  gShellCollation = nullptr;
  char Language[] = "fr-FR";
  ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(u"PlatformLang"), &gEfiGlobalVariableGuid,
                             EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(Language), Language),
            EFI_SUCCESS);
  EXPECT_EQ(ShellCommandInitCollation(), EFI_UNSUPPORTED);
  EXPECT_EQ(gShellCollation, nullptr);
}

// Names in ASCII are folded without the collation; a character past ASCII goes to it, whose folding of
// Latin-1 letters the answer then follows.
TEST_F(RegistrationTest, NamesMatchAsTheCollationFoldsThem) {
  // '[' and '{' are 0x20 apart, just like an upper- and lower-case letter, and so are U+00D7 and
  // U+00F7. Folding by that bit alone would wrongly make each pair equal.
  struct Case {
    const CHAR16 *Name;
    const CHAR16 *Other;
    BOOLEAN Same;
  } const Cases[] = {
      {u"EndFor", u"endfor", TRUE},
      {u"if", u"ifx", FALSE},
      {u"", u"", TRUE},
      {u"[", u"{", FALSE},
      {u"caf\u00e9", u"CAF\u00c9", TRUE},
      {u"\u00e9", u"e", FALSE},
      {u"a\u00d7", u"A\u00f7", FALSE},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(&C - Cases);
    EXPECT_EQ(ShellCommandSameName(C.Name, C.Other), C.Same);
    // The answer must not depend on which name comes first.
    EXPECT_EQ(ShellCommandSameName(C.Other, C.Name), C.Same);
  }
  UINTN Length = 0;
  // With TRUE the first text may go on after the second ends, and Length tells how much matched: 4
  // for "then". With FALSE the same pair differs.
  EXPECT_EQ(ShellCommandFoldAscii(u"THEN x", u"then", TRUE, &Length), ShellNameSame);
  EXPECT_EQ(Length, 4u);
  EXPECT_EQ(ShellCommandFoldAscii(u"THEN x", u"then", FALSE, &Length), ShellNameDiffer);
  // Two unequal characters past ASCII cannot be decided here, so the answer is left to the
  // collation. An identical one on both sides needs no folding, and the comparison goes on to the
  // ASCII letters after it.
  EXPECT_EQ(ShellCommandFoldAscii(u"\u00c9x", u"\u00e9", TRUE, &Length), ShellNamePastAscii);
  EXPECT_EQ(ShellCommandFoldAscii(u"\u00e9A", u"\u00e9a", FALSE, &Length), ShellNameSame);
  EXPECT_EQ(ShellCommandFoldAscii(u"\u00e9A", u"\u00e9b", FALSE, &Length), ShellNameDiffer);
}

}  // namespace
