// The escape- and quote-aware scans the whole shell reads command lines with.
#include "EscapeScan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Tables of texts run through three scans: finding a pattern, counting it with the text's length,
// and spotting a pipe. A '^' takes the character after it out of the match, and the pipe scan also
// heeds quotes. A found pointer is compared as an offset, npos standing for null.
TEST(EscapeScan, UnescapedOccurrence) {
  struct Case {
    std::u16string Text, Pattern;
    std::size_t Offset;  // npos: none
  } const Cases[] = {
      {u"a %x% b", u"%x%", 2},
      {u"a ^%x% %x%", u"%x%", 7},
      {u"^%x%", u"%x%", std::u16string::npos},
      {u"%x%", u"%x%", 0},
      {u"a ^% b", u"%", std::u16string::npos},
      {u"", u"%", std::u16string::npos},
      {u"ab", u"abc", std::u16string::npos},
  };
  for (const Case &C : Cases) {
    CONST CHAR16 *Found = ShellStrStrUnescaped(C.Text.c_str(), C.Pattern.c_str());
    const std::size_t Offset = Found == nullptr ? std::u16string::npos : std::size_t(Found - C.Text.c_str());
    EXPECT_EQ(Offset, C.Offset) << std::string(C.Text.begin(), C.Text.end());
  }
  // A match at the start of the text counts even when a '^' stands just before it.
  const std::u16string Escaped = u"^%x%";
  EXPECT_EQ(ShellStrStrUnescaped(Escaped.c_str() + 1, u"%x%"), Escaped.c_str() + 1);
}

// Matches may overlap: "%%%" holds "%%" at 0 and at 1, so the count is 2.
TEST(EscapeScan, UnescapedCountAndLength) {
  struct Case {
    std::u16string Text, Pattern;
    UINTN Count;
  } const Cases[] = {
      {u"for %a in %a^%a", u"%a", 2}, {u"%a%a", u"%a", 2}, {u"%%%", u"%%", 2}, {u"^%a", u"%a", 0}, {u"", u"%a", 0},
  };
  for (const Case &C : Cases) {
    // 99 is no row's length, so a scan that leaves Length unset fails even where the count is 0.
    UINTN Length = 99;
    EXPECT_EQ(ShellCountUnescaped(C.Text.c_str(), C.Pattern.c_str(), &Length), C.Count)
        << std::string(C.Text.begin(), C.Text.end());
    EXPECT_EQ(Length, C.Text.size());
  }
}

// Only a closed pair of quotes hides a pipe. An escaped quote neither opens nor closes one.
TEST(EscapeScan, Pipes) {
  struct Case {
    std::u16string Text;
    bool Pipe;
  } const Cases[] = {
      {u"a | b", true},         {u"a ^| b", false},       {u"a \"|\" b", false},
      {u"a \"x | b", true},     {u"\"a\" | \"b\"", true}, {u"a ^\"|\" b", true},
      {u"a \"^\"|\" b", false}, {u"a b", false},          {u"", false},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(ShellContainsPipe(C.Text.c_str()) == TRUE, C.Pipe) << std::string(C.Text.begin(), C.Text.end());
  }
}

}  // namespace
