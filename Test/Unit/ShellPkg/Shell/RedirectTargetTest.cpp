// Where a redirection target's name begins and ends in the text behind its operator.
#include <gtest/gtest.h>

#include <string>

#include "ShellRedirection.h"

namespace {

// One text and the name expected from it. Variable selects the function: true for an environment
// variable's name, false for a file's.
struct Case {
  std::u16string Text;
  bool Variable;
  const char16_t *Name;  // nullptr: no target
};

TEST(RedirectTargetTest, NamesAreCutWhereTheyEnd) {
  // Quotes keep the blank in "my file.txt" and may be left unclosed. Percent signs around a
  // variable are dropped, and one inside ends the name, so "v%x" gives "v". Nothing between the
  // marks means no target.
  const Case Cases[] = {
      {u"out.txt", false, u"out.txt"},
      {u"  out.txt 2> err.txt", false, u"out.txt"},
      {u"\"my file.txt\" rest", false, u"my file.txt"},
      {u"\"unclosed name", false, u"unclosed name"},
      {u"", false, nullptr},
      {u"   ", false, nullptr},
      {u"\"\" rest", false, nullptr},
      {u"var rest", true, u"var"},
      {u"%var% rest", true, u"var"},
      {u"%var", true, u"var"},
      {u"%% rest", true, nullptr},
      {u"v%x", true, u"v"},
  };
  for (const Case &C : Cases) {
    // The functions take writable text, so each gets a copy and C.Text stays whole for the
    // message.
    std::u16string Text = C.Text;
    CHAR16 *Name = C.Variable ? ShellRedirectVariableName(Text.data()) : ShellRedirectTargetName(Text.data());
    const std::string Shown(C.Text.begin(), C.Text.end());
    if (C.Name == nullptr) {
      EXPECT_EQ(Name, nullptr) << Shown;
    } else {
      ASSERT_NE(Name, nullptr) << Shown;
      EXPECT_EQ(std::u16string(Name), C.Name) << Shown;
    }
  }
}

}  // namespace
