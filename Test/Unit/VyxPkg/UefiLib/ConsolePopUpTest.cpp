// The pop-up box on an 80 x 25 screen model, read back cell by cell; and display widths with glyph markers.
#include <Library/UefiLib.h>

#include <gtest/gtest.h>

#include <string>

#include "Devices/Console/TextOut.h"
#include "FakeMachine.h"

namespace {

using hostfw::console::ScreenModel;
using hostfw::console::TextOut;

// Fixture that makes a TextOut over an 80 x 25 ScreenModel the console of the fake system table.
// SetUp gives the console a known attribute, cursor position and visible cursor, so a test can
// tell whether the pop-up put them back.
class ConsolePopUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeMachine::Get().Reset();
    FakeMachine::Get().SystemTable.ConOut = Out.protocol();
    Con->SetAttribute(Con, 0x0E);
    Con->SetCursorPosition(Con, 3, 4);
    Con->EnableCursor(Con, TRUE);
  }

  // Trailing spaces are dropped and leading ones kept, so expected rows show the indentation. On a
  // blank row find_last_not_of gives npos, npos + 1 wraps to 0 and the result is empty.
  std::u16string Row(uint32_t Index) const {
    std::u16string Text;
    for (uint32_t Column = 0; Column < Screen.columns(); ++Column) {
      Text += Screen.cell(Column, Index).glyph;
    }
    return Text.substr(0, Text.find_last_not_of(u' ') + 1);
  }

  // Declaration order is initialisation order: Out needs Screen, and Con is taken from Out.
  ScreenModel Screen{{{80, 25}}};
  TextOut Out{Screen};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Con = Out.protocol();
};

TEST_F(ConsolePopUpTest, ALineOfSeventyEightColumnsIsShownWhole) {
  // With the two border columns, 78 is the widest text that fits: 78 + 2 = 80.
  const std::u16string Line(78, u'a');
  ShowConsolePopUp(0x17, nullptr, Line.c_str(), nullptr);
  // One line: top (25 - 3 - 1) / 2 = 10, the box over the whole width.
  EXPECT_EQ(Row(10), u"\u250C" + std::u16string(78, u'\u2500') + u"\u2510");
  EXPECT_EQ(Row(11), u"\u2502" + Line + u"\u2502");
  EXPECT_EQ(Row(12), u"\u2514" + std::u16string(78, u'\u2500') + u"\u2518");
  EXPECT_EQ(Screen.cell(1, 11).attribute, 0x17);
  // What the console had is back.
  EXPECT_EQ(Con->Mode->Attribute, 0x0E);
  EXPECT_EQ(Con->Mode->CursorColumn, 3);
  EXPECT_EQ(Con->Mode->CursorRow, 4);
  EXPECT_TRUE(Con->Mode->CursorVisible);
}

TEST_F(ConsolePopUpTest, AWiderLineIsCutAndShortLinesAreCentred) {
  const std::u16string Long(79, u'b');
  ShowConsolePopUp(0x17, nullptr, Long.c_str(), u"ok", nullptr);
  // 79 columns are one too many, so 75 characters and three dots fill the 78 available.
  EXPECT_EQ(Row(11), u"\u2502" + std::u16string(75, u'b') + u"...\u2502");
  // The cut line sets the inner width to 78; "ok" leaves 76 columns, 38 on each side.
  EXPECT_EQ(Row(12), u"\u2502" + std::u16string(38, u' ') + u"ok" + std::u16string(38, u' ') + u"\u2502");
}

TEST_F(ConsolePopUpTest, OnlyAsManyLinesAsTheScreenHoldsAreShown) {
  const CHAR16 *L = u"line";
  ShowConsolePopUp(0x17, nullptr, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L,
                   u"last", nullptr);
  // 22 lines in rows 1 to 22 of a box four columns wide, from column (80 - 4 - 2) / 2 = 37.
  const std::u16string Indent(37, u' ');
  // The top border is in row 0 and the bottom one in row 23. Lines that do not fit are dropped
  // from the end, so "last" never appears.
  EXPECT_EQ(Row(0), Indent + u"\u250C\u2500\u2500\u2500\u2500\u2510");
  EXPECT_EQ(Row(22), Indent + u"\u2502line\u2502");
  EXPECT_EQ(Row(23), Indent + u"\u2514\u2500\u2500\u2500\u2500\u2518");
}

TEST(ConsoleStringDisplayWidth, CountsColumnsTwice) {
  const CHAR16 Wide[] = {0xFFF1, u'A', u'B', 0};
  // The marker takes no column itself and makes the glyphs after it two columns wide: (2 + 2) * 2
  // = 8.
  EXPECT_EQ(ConsoleStringDisplayWidth(Wide, FALSE, 0, nullptr), 8u);
  const CHAR16 Mixed[] = {u'a', 0xFFF1, u'B', 0xFFF0, u'c', 0};
  // The second marker switches back to narrow glyphs: (1 + 2 + 1) * 2 = 8.
  EXPECT_EQ(ConsoleStringDisplayWidth(Mixed, FALSE, 0, nullptr), 8u);
  UINTN Offset = 99;
  // The glyph that crosses the limit is still counted, giving (4 + 1) * 2 = 10, while Offset stops
  // at 4, the index of "e".
  EXPECT_EQ(ConsoleStringDisplayWidth(u"abcdef", TRUE, 4, &Offset), 10u);
  EXPECT_EQ(Offset, 4u);
  EXPECT_EQ(ConsoleStringDisplayWidth(nullptr, FALSE, 0, nullptr), 0u);
}

}  // namespace
