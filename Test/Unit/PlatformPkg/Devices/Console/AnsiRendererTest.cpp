// The renderer's bytes are fed to an independent terminal emulator, whose screen must then show
// exactly the model's cells, colours and cursor.
#include <gtest/gtest.h>
#include <vterm.h>

#include <functional>
#include <memory>
#include <string>

#include "Devices/Console/AnsiRenderer.h"
#include "Devices/Console/Glyphs.h"
#include "Devices/Console/TextOut.h"

namespace hostfw::console {
namespace {

// Indexed by the low three bits of an EFI colour, where blue is bit 0 and red is bit 2. ANSI
// numbers them the other way round, so those two bits swap: 1 (blue) becomes 4 and 6 becomes 3,
// while 0, 2, 5 and 7 stay.
constexpr int kAnsiIndex[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Owns one libvterm instance through vt_. screen_ is borrowed from that instance and lives only as
// long as it does, so it is not freed here.
class Terminal {
 public:
  Terminal(int rows, int columns) : vt_(vterm_new(rows, columns), vterm_free) {
    // The renderer's box-drawing and wide glyphs arrive as multi-byte UTF-8, so the emulator has
    // to decode them; libvterm also needs its screen reset before use.
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }
  void feed(std::string_view bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
  void resize(int rows, int columns) { vterm_set_size(vt_.get(), rows, columns); }
  // Reads the row at the emulator's present width, blanks included, so a comparison also fixes the
  // length. An unwritten cell holds 0 and counts as a space; the cast to char suits ASCII text
  // only.
  std::string row(int row) const {
    std::string text;
    int columns = 0;
    vterm_get_size(vt_.get(), nullptr, &columns);
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell shown;
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &shown);
      text += shown.chars[0] == 0 ? ' ' : char(shown.chars[0]);
    }
    return text;
  }

  void expectShows(const ScreenModel &model) const {
    for (uint32_t row = 0; row < model.rows(); ++row) {
      for (uint32_t column = 0; column < model.columns(); ++column) {
        const Cell &cell = model.cell(column, row);
        // The right half of a wide glyph has nothing of its own to compare; the width check at its
        // left half covers it.
        if (cell.continuation) {
          continue;
        }
        VTermScreenCell shown;
        vterm_screen_get_cell(screen_, VTermPos{int(row), int(column)}, &shown);
        SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
        char32_t glyph = shown.chars[0] == 0 ? U' ' : shown.chars[0];
        EXPECT_EQ(glyph, char32_t(cell.glyph));
        EXPECT_EQ(shown.width, GlyphWidth(cell.glyph));
        // The indexed member may be read only for a colour of that kind, so any other kind ends
        // this method here.
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&shown.fg) && VTERM_COLOR_IS_INDEXED(&shown.bg));
        // EFI_YELLOW is 14: its low bits, 6, map to 3 and bit 3 adds 8, giving 11. The background
        // has three bits, so it has no bright half.
        EXPECT_EQ(shown.fg.indexed.idx, kAnsiIndex[cell.attribute & 7] + ((cell.attribute & 8) ? 8 : 0));
        EXPECT_EQ(shown.bg.indexed.idx, kAnsiIndex[(cell.attribute >> 4) & 7]);
      }
    }
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &cursor);
    EXPECT_EQ(cursor.row, int(model.cursorRow()));
    EXPECT_EQ(cursor.col, int(model.cursorColumn()));
  }

 private:
  std::unique_ptr<VTerm, decltype(&vterm_free)> vt_;
  VTermScreen *screen_;
};

class AnsiRendererTest : public testing::Test {
 protected:
  ScreenModel screen{{{20, 6}}};
  TextOut out{screen};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *con = out.protocol();
  // Rows come first here and columns first in the model's mode; both mean 20 columns by 6 rows.
  Terminal terminal{6, 20};
  AnsiRenderer renderer{[this](std::string_view bytes) { terminal.feed(bytes); }};

  void SetUp() override { out.addView(renderer); }
  void print(const char16_t *text) { con->OutputString(con, const_cast<CHAR16 *>(text)); }
};

TEST_F(AnsiRendererTest, FramesMatchAfterEveryStep) {
  // The steps share one screen, so each starts from the cells, attribute and cursor the earlier
  // ones left, and their order matters.
  const std::function<void()> steps[] = {
      [&] { con->ClearScreen(con); },
      [&] { print(u"plain text that wraps past the edge\r\n"); },
      [&] { con->SetAttribute(con, EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE)); },
      [&] { print(u"\u2554\u2550\u2550\u2557 \u2191\u2193\u2588\u2591\r\n"); },
      [&] { con->SetAttribute(con, EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_RED)); },
      [&] { print(u"wide \u4e2d\u6587 glyphs and more"); },
      [&] { con->SetCursorPosition(con, 5, 2); },
      [&] { print(u"x"); },  // overwrites the left half of a wide glyph
      [&] { con->SetCursorPosition(con, 19, 5); },
      [&] { print(u"Z"); },  // the bottom-right cell: the model scrolls, the terminal must follow
      [&] { print(u"\n\n\nafter three scrolls"); },
      [&] { con->SetAttribute(con, EFI_TEXT_ATTR(EFI_WHITE, EFI_BLACK)); },
      [&] { con->ClearScreen(con); },
      [&] { print(u"clean"); },
  };
  int index = 0;
  for (const auto &step : steps) {
    SCOPED_TRACE("step " + std::to_string(index++));
    step();
    terminal.expectShows(screen);
  }
}

// A person resizes the terminal: larger, the whole screen is drawn again; smaller than the mode, its
// top-left part is shown with no line wrapped onto the next, and the cursor stays inside.
TEST_F(AnsiRendererTest, ResizedTerminalShowsTheScreenWhole) {
  // Each row is 17 characters, short of the 20 columns, so none wraps. The last has no line end,
  // which would scroll row 0 away.
  for (int row = 0; row < 6; ++row) {
    print((u"row " + std::u16string(1, char16_t(u'0' + row)) + u": abcdefghij").c_str());
    print(row < 5 ? u"\r\n" : u"");
  }
  terminal.resize(10, 30);
  terminal.feed("\x1b[2J");  // what the terminal did with the old frame is its own affair
  renderer.resized(screen, TextMode{30, 10});
  terminal.expectShows(screen);

  // Twelve columns hold "row 0: abcde", the first 12 of the 17 characters.
  terminal.resize(4, 12);
  renderer.resized(screen, TextMode{12, 4});
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(terminal.row(row), "row " + std::to_string(row) + ": abcde");
  }
  // The model's cursor is at column 17 of row 5, outside the 12 by 4 part on view, so the new
  // character must not appear there.
  print(u"+");
  EXPECT_EQ(terminal.row(3), "row 3: abcde");

  terminal.resize(6, 20);
  renderer.resized(screen, TextMode{20, 6});
  terminal.expectShows(screen);
}

TEST(AnsiColours, FollowTheConsolePalette) {
  EXPECT_EQ(AnsiColours(EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK)), "0;37;40");
  // Yellow, 14, gives 90 + 3 and blue, 1, gives 40 + 4; the leading 0 resets earlier attributes.
  EXPECT_EQ(AnsiColours(EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE)), "0;93;44");
  EXPECT_EQ(AnsiColours(EFI_TEXT_ATTR(EFI_RED, EFI_CYAN)), "0;31;46");
}

}  // namespace
}  // namespace hostfw::console
