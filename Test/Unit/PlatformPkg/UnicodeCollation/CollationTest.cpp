// The collation protocol as an image finds it on a host machine: comparison, wildcards and FAT names.
#include <gtest/gtest.h>

#include <string>

#include <Protocol/UnicodeCollation.h>
#include <UnicodeCollationService.h>

#include "Core/Machine.h"

namespace {

// Installs the collation protocol on a fresh host machine and finds it again through
// LocateProtocol, so the tests call it through its published interface. SetUp must succeed before
// Collation is usable, and its assertions stop a test whose lookup failed. Compare and Match wrap
// the two read-only operations for the case tables; case changes and FAT names call the interface
// directly because they write into the caller's buffers.
class CollationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EFI_HANDLE Handle = nullptr;
    ASSERT_EQ(UnicodeCollationInstall(Machine.BootServices(), &Handle), EFI_SUCCESS);
    ASSERT_EQ(Machine.BootServices()->LocateProtocol(&gEfiUnicodeCollation2ProtocolGuid, nullptr,
                                                     reinterpret_cast<VOID **>(&Collation)),
              EFI_SUCCESS);
  }
  // The strings are taken by value because the protocol wants non-const pointers, which a literal
  // cannot supply.
  INTN Compare(std::u16string A, std::u16string B) { return Collation->StriColl(Collation, A.data(), B.data()); }
  bool Match(std::u16string S, std::u16string P) { return Collation->MetaiMatch(Collation, S.data(), P.data()); }

  hostfw::Machine Machine;
  EFI_UNICODE_COLLATION_PROTOCOL *Collation = nullptr;
};

TEST_F(CollationTest, ComparesIgnoringCaseAndOrdersByUpperCase) {
  struct Case {
    std::u16string A, B;
    int Sign;
  } const Cases[] = {
      {u"ls", u"LS", 0},   {u"cd", u"ls", -1}, {u"set", u"ls", 1},
      {u"ls", u"lsx", -1}, {u"", u"", 0},      {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},
      {u"a_", u"A[", 1},  // '_' > '[' once upper
  };
  for (const Case &C : Cases) {
    const INTN R = Compare(C.A, C.B);
    // Only the sign of the result carries meaning, so it is reduced to -1, 0 or 1: a result of -7
    // gives 0 - 1 = -1.
    EXPECT_EQ((R > 0) - (R < 0), C.Sign) << std::string(C.A.begin(), C.A.end());
  }
}

TEST_F(CollationTest, WildcardsSetsAndMalformedPatterns) {
  // A pattern has to cover the whole string, so "a*c" fails on "abcd". "*" accepts nothing at all
  // while "?" needs a character. "*a*b" on "aaab" works only if a star can take more after a first
  // try. A lone '-' in a set is literal, and a set that is not closed matches nothing.
  struct Case {
    std::u16string String, Pattern;
    bool Matches;
  } const Cases[] = {
      {u"startup.nsh", u"*.NSH", true},
      {u"startup.nsh", u"*.efi", false},
      {u"a.b.c", u"*.c", true},
      {u"abc", u"a?c", true},
      {u"ac", u"a?c", false},
      {u"b", u"[a-c]", true},
      {u"X", u"[a-cx]", true},
      {u"d", u"[a-c]", false},
      {u"a-", u"a[-]", true},
      {u"abc", u"[ab", false},
      {u"", u"*", true},
      {u"", u"?", false},
      {u"aaab", u"*a*b", true},
      {u"abcd", u"a*c", false},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(Match(C.String, C.Pattern), C.Matches)
        << std::string(C.String.begin(), C.String.end()) << " ~ " << std::string(C.Pattern.begin(), C.Pattern.end());
  }
}

TEST_F(CollationTest, CaseChangesInPlace) {
  // U+00F7, the division sign, lies among the lower-case Latin-1 letters but has no upper case.
  // Subtracting 0x20 as for its neighbours would turn it into the multiplication sign U+00D7, so
  // it must come through both calls unchanged.
  std::u16string Text = u"Fs0:\\Efi\u00e9\u00f7";
  Collation->StrUpr(Collation, Text.data());
  EXPECT_EQ(Text, u"FS0:\\EFI\u00c9\u00f7");
  Collation->StrLwr(Collation, Text.data());
  EXPECT_EQ(Text, u"fs0:\\efi\u00e9\u00f7");
}

TEST_F(CollationTest, FatNamesBothWays) {
  // Eleven characters for a FAT name and one zero to end it for the string comparison.
  char Fat[12] = {};
  std::u16string Name = u"re ad.me";
  // FALSE means that no character had to be replaced. The blank and the period are left out
  // without counting as replacements.
  EXPECT_FALSE(Collation->StrToFat(Collation, Name.data(), 11, Fat));
  EXPECT_STREQ(Fat, "README");
  char Bad[12] = {};
  std::u16string Odd = u"a*b\u00e9";
  // The '*' is not allowed in a FAT name and becomes '_', which makes the result TRUE. The size of
  // 3 ends the conversion before the fourth character is reached.
  EXPECT_TRUE(Collation->StrToFat(Collation, Odd.data(), 3, Bad));
  EXPECT_STREQ(Bad, "A_B");

  // The stored name has no terminating NUL, so the size passed below is what ends the read; 6 also
  // leaves out the two padding blanks.
  char Stored[] = {'K', 'E', 'R', 'N', 'E', 'L', ' ', ' '};
  CHAR16 Text[9] = {};
  Collation->FatToStr(Collation, 6, Stored, Text);
  EXPECT_EQ(std::u16string(Text), u"KERNEL");
}

}  // namespace
