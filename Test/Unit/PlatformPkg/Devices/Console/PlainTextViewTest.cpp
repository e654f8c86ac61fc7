/*
 * Runs console calls against an 80 by 25 screen with a PlainTextView attached and compares all the
 * bytes the view wrote. The calls enter through the text output protocol, and the view passes its
 * text to a callback that appends to a string. The cases show that edits within a line are settled
 * before it is written, and that a line wrapped over several rows comes out as one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "Devices/Console/PlainTextView.h"
#include "Devices/Console/TextOut.h"

namespace hostfw::console {
namespace {

struct PlainCase {
  const char *name;
  std::function<void(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *)> run;
  std::string expected;
};
void PrintTo(const PlainCase &c, std::ostream *os) {
  *os << c.name;
}

// The protocol takes a pointer to non-const text. const_cast can drop only the const, so this
// compiles only where CHAR16 is char16_t.
void Print(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *con, const char16_t *text) {
  con->OutputString(con, const_cast<CHAR16 *>(text));
}

class PlainText : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainText, GivesDiffableLines) {
  ScreenModel screen({{80, 25}});
  TextOut out(screen);
  std::string written;
  {
    // The inner scope destroys the view before the comparison, so a last line without a line end
    // is complete by then. The string is declared outside because the callback refers to it.
    PlainTextView view([&](std::string_view bytes) { written += bytes; });
    out.addView(view);
    GetParam().run(out.protocol());
  }
  EXPECT_EQ(written, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainText,
    testing::Values(PlainCase{"LinesAndUtf8", [](auto con) { Print(con, u"Shell> ls\r\n\u250c\u2500 \u4e2d\r\n"); },
                              "Shell> ls\n\u250c\u2500 \u4e2d\n"},
                    PlainCase{"LineEditingIsApplied", [](auto con) { Print(con, u"abx\b \bc\r\n"); }, "abc\n"},
                    PlainCase{"ColoursLeaveNoEscapes",
                              [](auto con) {
                                con->SetAttribute(con, 0x1E);
                                Print(con, u"warn");
                                con->SetAttribute(con, 0x07);
                                Print(con, u"ing\r\n");
                              },
                              "warning\n"},
                    PlainCase{"ColumnZeroOfTheRowOverwrites",
                              [](auto con) {
                                Print(con, u"Press a key:  ");
                                // Going back to column 0 of the same row keeps the line open:
                                // "Done" replaces "Pres", and the two trailing blanks are not
                                // written.
                                con->SetCursorPosition(con, 0, con->Mode->CursorRow);
                                Print(con, u"Done\r\n");
                              },
                              "Dones a key:\n"},
                    PlainCase{"AWrappedLineStaysOneLineThroughColours",
                              [](auto con) {
                                // Eighty characters fill the row and move the cursor to the next
                                // one, but the line has not ended, so "bc" must join it without a
                                // break.
                                Print(con, std::u16string(80, u'a').c_str());
                                con->SetAttribute(con, 0x1E);
                                Print(con, u"bc\r\n");
                              },
                              std::string(80, 'a') + "bc\n"},
                    PlainCase{"CursorMovesWithinAWrappedLineLandInIt",
                              [](auto con) {
                                Print(con, u"> ");
                                // With "> " the line has 85 characters, 80 on row 0 and 5 on row
                                // 1.
                                Print(con, std::u16string(83, u'x').c_str());
                                con->SetCursorPosition(con, 1, 0);
                                Print(con, u"Y");
                                // Column 4 of row 1 is offset 80 + 4 = 84, the last 'x', so 82 of
                                // the 83 remain between 'Y' and 'Z'.
                                con->SetCursorPosition(con, 4, 1);
                                Print(con, u"Z\r\n");
                              },
                              ">Y" + std::string(82, 'x') + "Z\n"},
                    PlainCase{"AWrappedLineAtTheBottomScrolls",
                              [](auto con) {
                                con->SetCursorPosition(con, 0, 24);
                                // Filling row 24 scrolls the screen, so the line now starts on row
                                // 23 and its last 5 characters are on row 24. The 'v' at (0, 23)
                                // must therefore replace the first 'w'.
                                Print(con, std::u16string(85, u'w').c_str());
                                con->SetCursorPosition(con, 0, 23);
                                Print(con, u"v\r\n");
                              },
                              "v" + std::string(84, 'w') + "\n"},
                    PlainCase{"JumpToAnotherRowEndsTheLine",
                              [](auto con) {
                                Print(con, u"top");
                                // Leaving the line's row ends it with a single newline; the rows
                                // skipped in between give no blank lines, and column 2 becomes two
                                // spaces.
                                con->SetCursorPosition(con, 2, 5);
                                Print(con, u"low");
                              },
                              "top\n  low\n"}),
    [](const testing::TestParamInfo<PlainCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hostfw::console
