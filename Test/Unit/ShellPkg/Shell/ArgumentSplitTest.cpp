// Cutting command lines into parameters: blanks, quotes and '^' escapes.
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "ShellParametersProtocol.h"

namespace {

using ArgumentSplitTest = ShellFixture;

TEST_F(ArgumentSplitTest, Parameters) {
  // StripQuotes affects just the quotes that group: ^\" loses its caret and keeps its quote either
  // way. An empty pair of quotes is still a parameter. A tab is trimmed at the ends of the line
  // but does not separate, so "a\tb" stays whole. A quote left open fails the line.
  struct Case {
    std::u16string Line;
    BOOLEAN StripQuotes;
    EFI_STATUS Status;
    std::vector<std::u16string> Argv;
  } const Cases[] = {
      {u"a \"b c\" ^\"d", TRUE, EFI_SUCCESS, {u"a", u"b c", u"\"d"}},
      {u"a \"b c\" ^\"d", FALSE, EFI_SUCCESS, {u"a", u"\"b c\"", u"\"d"}},
      {u"x \"\"", TRUE, EFI_SUCCESS, {u"x", u""}},
      {u"\ta\tb  c\t", TRUE, EFI_SUCCESS, {u"a\tb", u"c"}},
      {u"a \"b", TRUE, EFI_INVALID_PARAMETER, {}},
      {u"", TRUE, EFI_SUCCESS, {}},
  };
  for (const Case &C : Cases) {
    // Null and 0 make an empty range below for a row that yields no parameters.
    CHAR16 **Argv = nullptr;
    UINTN Argc = 0;
    EXPECT_EQ(ShellSplitCommandLine(C.Line.c_str(), C.StripQuotes, &Argv, &Argc), C.Status)
        << std::string(C.Line.begin(), C.Line.end());
    std::vector<std::u16string> Got(Argv, Argv + Argc);
    EXPECT_EQ(Got, C.Argv) << std::string(C.Line.begin(), C.Line.end());
    ShellFreeArguments(Argv);
  }
}

TEST_F(ArgumentSplitTest, LiterallyKeepsQuotesAndEscapes) {
  CHAR16 **Argv = nullptr;
  UINTN Argc = 0;
  // Quotes and carets stay in the text but keep their effect: the quotes hold "b c" together, ^\"
  // opens no quotation, and the caret before the blank keeps the e in the same parameter.
  ASSERT_EQ(ShellSplitLiterally(u" a \"b c\" ^\"d^ e", &Argv, &Argc), EFI_SUCCESS);
  EXPECT_EQ(std::vector<std::u16string>(Argv, Argv + Argc),
            (std::vector<std::u16string>{u"a", u"\"b c\"", u"^\"d^ e"}));
  ShellFreeArguments(Argv);
}

}  // namespace
