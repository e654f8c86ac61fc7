#include <Library/BaseLib.h>

#include <gtest/gtest.h>

#include <string>

#include "AssertionCapture.h"

namespace {

TEST(Strings, LengthsAndSizes) {
  EXPECT_EQ(StrLen(u"abc"), 3u);
  EXPECT_EQ(StrSize(u""), 2u);
  EXPECT_EQ(AsciiStrLen("abc"), 3u);
  EXPECT_EQ(AsciiStrSize(""), 1u);
}

TEST(Strings, LengthBoundIsOneMillionCharacters) {
  std::u16string Wide(_gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength, u'a');
  std::string Narrow(_gPcd_FixedAtBuild_PcdMaximumAsciiStringLength, 'a');
  {
    AssertionCapture Capture;
    EXPECT_EQ(StrLen(Wide.c_str()), Wide.size());
    EXPECT_EQ(AsciiStrLen(Narrow.c_str()), Narrow.size());
    EXPECT_TRUE(Capture.Reports.empty());
  }
  Wide.push_back(u'a');
  Narrow.push_back('a');
  AssertionCapture Capture;
  // The count goes on after the report; the true length comes back.
  EXPECT_EQ(StrLen(Wide.c_str()), Wide.size());
  EXPECT_EQ(AsciiStrLen(Narrow.c_str()), Narrow.size());
  EXPECT_EQ(Capture.Expressions(),
            (std::vector<std::string>{"Length < _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength",
                                      "Length < _gPcd_FixedAtBuild_PcdMaximumAsciiStringLength"}));
}

TEST(Strings, ArgumentAssertions) {
  EXPECT_ASSERTION_UNWINDS(StrLen(nullptr), "String != ((void *) 0)");
  alignas(2) const char Bytes[4] = {'a', 0, 0, 0};
  EXPECT_ASSERTION_UNWINDS(StrLen(reinterpret_cast<const CHAR16 *>(Bytes + 1)), "((UINTN) String & 0x00000001) == 0");
  EXPECT_ASSERTION_UNWINDS(StrCompare(u"a", nullptr), "String != ((void *) 0)");
  EXPECT_ASSERTION_UNWINDS(AsciiStrLen(nullptr), "String != ((void *) 0)");
}

struct CompareCase {
  const char16_t *First;
  const char16_t *Second;
  UINTN Length;  // 0 means StrCompare
  INTN Expected;
};

TEST(Strings, Compares) {
  const CompareCase Cases[] = {
      {u"abc", u"abd", 0, -1},  {u"abc", u"ab", 0, 0x63}, {u"\xFFFF", u"A", 0, 0xFFFF - 0x41},
      {u"abc", u"abc", 0, 0},   {u"abcX", u"abcY", 3, 0}, {u"abcX", u"abcY", 4, 'X' - 'Y'},
      {u"ab", u"abc", 5, -'c'}, {u"", u"", 1, 0},
  };
  for (const CompareCase &Case : Cases) {
    const INTN Result =
        Case.Length == 0 ? StrCompare(Case.First, Case.Second) : StrnCompare(Case.First, Case.Second, Case.Length);
    EXPECT_EQ(Result, Case.Expected) << std::string(Case.First, Case.First + StrLen(Case.First));
  }
  EXPECT_EQ(StrnCompare(nullptr, nullptr, 0), 0);
  EXPECT_EQ(AsciiStrnCompare(nullptr, nullptr, 0), 0);
  EXPECT_EQ(AsciiStriCompare("Hello", "hELLO"), 0);
  EXPECT_EQ(AsciiStriCompare("a[", "A{"), -0x20);
  EXPECT_EQ(AsciiStriCompare("\xE9", "\xC9"), 0xE9 - 0xC9);
  EXPECT_GT(AsciiStrnCompare("\xE9xyz", "e", 1), 0);
  EXPECT_EQ(AsciiStrnCompare("abcX", "abcY", 3), 0);
  EXPECT_EQ(AsciiStrnCompare("abcX", "abcY", 4), 'X' - 'Y');
}

TEST(Strings, Search) {
  const CHAR16 *Haystack = u"aaab";
  EXPECT_EQ(StrStr(Haystack, u"aab"), Haystack + 1);
  EXPECT_EQ(StrStr(Haystack, u""), Haystack);
  EXPECT_EQ(StrStr(u"", u"a"), nullptr);
  EXPECT_EQ(StrStr(Haystack, u"aaabc"), nullptr);
  EXPECT_EQ(StrStr(Haystack, u"b"), Haystack + 3);
}

TEST(Strings, ConversionsDropTheStatus) {
  EXPECT_EQ(StrHexToNative(u"  0x1F"), 0x1Fu);
  EXPECT_EQ(StrHexToNative(u"x1F"), 0u);
  EXPECT_EQ(StrHexToNative(u"FFFFFFFFFFFFFFFFF"), ~UINTN(0));
  EXPECT_EQ(StrHexToU64(u"\t00abcdef"), 0xABCDEFu);
  EXPECT_EQ(StrDecimalToNative(u"007"), 7u);
  EXPECT_EQ(StrDecimalToNative(u"12abc"), 12u);
  EXPECT_EQ(StrDecimalToNative(u"nothing"), 0u);
  EXPECT_EQ(AsciiDecimalToUintn(" 42x"), 42u);
  EXPECT_EQ(AsciiHexToUintn("0Xff"), 0xFFu);
}

}  // namespace

namespace {

TEST(Strings, EightBitCompareAndWidening) {
  EXPECT_EQ(AsciiStrCompare("ab", "abc"), -99);
  EXPECT_EQ(AsciiStrCompare("abc", "abc"), 0);
  EXPECT_EQ(AsciiStrCompare("\xE9", "a"), 0xE9 - 'a');

  CHAR16 Wide[4] = {};
  EXPECT_EQ(AsciiToUnicodeStrS("ab\xE9", Wide, 4), RETURN_SUCCESS);
  EXPECT_EQ(std::u16string(Wide), u"ab\u00E9");
  AssertionCapture Capture;
  EXPECT_EQ(AsciiToUnicodeStrS("abcd", Wide, 4), RETURN_BUFFER_TOO_SMALL);
  EXPECT_EQ(AsciiToUnicodeStrS("a", Wide, 0), RETURN_INVALID_PARAMETER);
}

}  // namespace
