/*
 * Exercises the text grid without a console or view around it: how written text moves the cursor,
 * wraps and scrolls, and what modes, attributes and clearing do to the cells. The write cases read
 * the grid back through Rows, which splits the output of DumpScreen, so they depend on the dump's
 * format as well. The last test pins down the form of the dump that includes attributes.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "Devices/Console/ScreenDump.h"
#include "Devices/Console/ScreenModel.h"

namespace hostfw::console {
namespace {

// The dump ends each row with a newline and leaves out trailing blanks, so "ab" on five columns
// comes back as "ab" and an empty row as "". The vector still has one entry for each row.
std::vector<std::string> Rows(const ScreenModel &screen) {
  std::vector<std::string> rows;
  std::istringstream dump(DumpScreen(screen, false));
  for (std::string line; std::getline(dump, line);) {
    rows.push_back(line);
  }
  return rows;
}

// column and row are where the cursor must end up; allShown is the result expected from write,
// false when some character could not be shown.
struct WriteCase {
  const char *name;
  std::u16string text;
  std::vector<std::string> rows;
  uint32_t column;
  uint32_t row;
  bool allShown = true;
};
void PrintTo(const WriteCase &c, std::ostream *os) {
  *os << c.name;
}

class ScreenWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(ScreenWrite, LeavesGridAndCursor) {
  const WriteCase &c = GetParam();
  ScreenModel screen({{5, 3}});
  EXPECT_EQ(screen.write(c.text), c.allShown);
  EXPECT_EQ(Rows(screen), c.rows);
  EXPECT_EQ(screen.cursorColumn(), c.column);
  EXPECT_EQ(screen.cursorRow(), c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ScreenWrite,
    testing::Values(WriteCase{"Plain", u"ab", {"ab", "", ""}, 2, 0},
                    WriteCase{"FullRowMovesToNextRow", u"abcde", {"abcde", "", ""}, 0, 1},
                    WriteCase{"WrapsAtRightEdge", u"abcdefg", {"abcde", "fg", ""}, 2, 1},
                    WriteCase{"BottomRightCellScrolls", u"\r\n\r\nabcde", {"", "abcde", ""}, 0, 2},
                    WriteCase{"LineFeedAtLastRowScrollsAndKeepsColumn", u"a\r\nb\r\nc\nd", {"b", "c", " d"}, 2, 2},
                    WriteCase{"CarriageReturnOverwrites", u"abc\rX", {"Xbc", "", ""}, 1, 0},
                    WriteCase{"BackspaceStopsAtLeftMargin", u"ab\b\b\bX", {"Xb", "", ""}, 1, 0},
                    WriteCase{"WideGlyphTakesTwoCells", u"a\u4e2db", {"a\u4e2db", "", ""}, 4, 0},
                    WriteCase{"WideGlyphNeverStraddlesTheEdge", u"abcd\u4e2d", {"abcd", "\u4e2d", ""}, 2, 1},
                    WriteCase{"OverwritingHalfAWideGlyphBlanksTheOther", u"\u4e2d\bx", {" x", "", ""}, 2, 0},
                    WriteCase{"BoxDrawingIsOneCellEach",
                              u"\u250c\u2500\u2510\u2191\u2588",
                              {"\u250c\u2500\u2510\u2191\u2588", "", ""},
                              0,
                              1},
                    WriteCase{"UnknownGlyphIsSkippedAndReported",
                              u"a\x01"
                              u"b\xd800",
                              {"ab", "", ""},
                              2,
                              0,
                              false},
                    WriteCase{"WideAndNarrowSwitchesAreNotShown",
                              u"\xfff1"
                              u"a\xfff2",
                              {"a", "", ""},
                              1,
                              0}),
    [](const testing::TestParamInfo<WriteCase> &info) { return std::string(info.param.name); });

TEST(ScreenModel, ScrollFillsNewRowWithCurrentAttribute) {
  ScreenModel screen({{4, 2}});
  screen.setAttribute(0x1F);
  // The first line feed only moves to row 1; the second scrolls. Row 0 is then the old row 1 with
  // its default 0x07, and only the new row takes 0x1F.
  screen.write(u"\n\n");
  for (uint32_t column = 0; column < 4; ++column) {
    EXPECT_EQ(screen.cell(column, 1).attribute, 0x1F);
    EXPECT_EQ(screen.cell(column, 0).attribute, 0x07);
  }
}

TEST(ScreenModel, CursorMustStayInsideTheMode) {
  ScreenModel screen({{80, 25}, {80, 50}});
  EXPECT_TRUE(screen.setCursor(79, 24));
  EXPECT_FALSE(screen.setCursor(80, 0));
  EXPECT_FALSE(screen.setCursor(0, 25));
  // The refused moves must leave the cursor where the last accepted one put it.
  EXPECT_EQ(screen.cursorColumn(), 79u);
  EXPECT_TRUE(screen.setMode(1));
  EXPECT_EQ(screen.cursorColumn(), 0u);
  EXPECT_TRUE(screen.setCursor(0, 49));
  // Two modes are given, so 2 is out of range, and the 50 rows of mode 1 must stay in force.
  EXPECT_FALSE(screen.setMode(2));
  EXPECT_EQ(screen.rows(), 50u);
}

TEST(ScreenModel, ClearUsesCurrentAttributeAndHomesCursor) {
  ScreenModel screen({{3, 2}});
  // Four characters on three columns reach the second row, so both rows and the cursor have
  // something to reset.
  screen.write(u"abcd");
  screen.setAttribute(0x47);
  screen.clear();
  EXPECT_EQ(Rows(screen), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(screen.cell(2, 1).attribute, 0x47);
  EXPECT_EQ(screen.cursorColumn(), 0u);
  EXPECT_EQ(screen.cursorRow(), 0u);
}

TEST(ScreenDump, AttributesFollowTheText) {
  ScreenModel screen({{2, 1}});
  screen.setAttribute(0x1E);
  screen.write(u"a");
  // After the text comes a rule with one dash per column, then two hex digits per cell: 1E for the
  // written 'a' and 07 for the cell that setAttribute left alone.
  EXPECT_EQ(DumpScreen(screen, true), "a\n--\n1E07\n");
}

}  // namespace
}  // namespace hostfw::console
