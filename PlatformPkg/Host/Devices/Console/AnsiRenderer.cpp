#include "Devices/Console/AnsiRenderer.h"

#include <algorithm>

#include "Devices/Console/Glyphs.h"
#include "Core/Utf8.h"

namespace hostfw::console {

namespace {

// Console colour numbers are blue-green-red; ANSI's are red-green-blue.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void MoveTo(std::string &out, uint32_t column, uint32_t row) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

std::string AnsiColours(uint8_t attribute) {
  int foreground = kAnsiColour[attribute & 0x07] + ((attribute & 0x08) ? 90 : 30);
  int background = kAnsiColour[(attribute >> 4) & 0x07] + 40;
  return "0;" + std::to_string(foreground) + ";" + std::to_string(background);
}

uint32_t AnsiRenderer::visibleColumns(const ScreenModel &screen) const {
  return terminal_ ? std::min(screen.columns(), terminal_->columns) : screen.columns();
}

uint32_t AnsiRenderer::visibleRows(const ScreenModel &screen) const {
  return terminal_ ? std::min(screen.rows(), terminal_->rows) : screen.rows();
}

void AnsiRenderer::resized(const ScreenModel &screen, TextMode terminal) {
  terminal_ = terminal;
  shown_.clear();
  render(screen);
}

void AnsiRenderer::render(const ScreenModel &screen) {
  std::string out;
  size_t cellCount = size_t(screen.columns()) * screen.rows();
  if (shown_.size() != cellCount || shownColumns_ != screen.columns()) {
    // A new mode, or the first frame: the terminal's contents are unknown.
    out += "\x1b[0m\x1b[H\x1b[2J";
    shown_.assign(cellCount, Cell{0, 0xFF, false});
    shownColumns_ = screen.columns();
    shownAttribute_ = -1;
  }
  TerminalCursor at;
  for (uint32_t row = 0; row < visibleRows(screen); ++row) {
    for (uint32_t column = 0; column < visibleColumns(screen); ++column) {
      repaintCell(out, screen, column, row, at);
    }
  }
  uint32_t cursorColumn = std::min(screen.cursorColumn(), visibleColumns(screen) - 1);
  uint32_t cursorRow = std::min(screen.cursorRow(), visibleRows(screen) - 1);
  if (at.column != int(cursorColumn) || at.row != int(cursorRow)) {
    MoveTo(out, cursorColumn, cursorRow);
  }
  if (int visible = screen.cursorVisible(); visible != shownCursorVisible_) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    shownCursorVisible_ = visible;
  }
  sink_(out);
}

void AnsiRenderer::repaintCell(std::string &out, const ScreenModel &screen, uint32_t column, uint32_t row,
                               TerminalCursor &at) {
  const Cell &cell = screen.cell(column, row);
  Cell &shown = shown_[size_t(row) * screen.columns() + column];
  if (cell == shown) {
    return;
  }
  shown = cell;
  if (cell.continuation) {
    return;  // drawn by the wide glyph to its left
  }
  if (cell.attribute != shownAttribute_) {
    out += "\x1b[" + AnsiColours(cell.attribute) + "m";
    shownAttribute_ = cell.attribute;
  }
  if (at.column != int(column) || at.row != int(row)) {
    MoveTo(out, column, row);
  }
  uint32_t next = column + uint32_t(GlyphWidth(cell.glyph));
  // A wide glyph cut by the terminal's edge would wrap to the next line: a blank stands for it.
  text::AppendUtf8(out, next <= visibleColumns(screen) ? cell.glyph : u' ');
  // At the right edge a terminal waits to wrap: where it stands then is not worth guessing.
  at = next < visibleColumns(screen) ? TerminalCursor{int(next), int(row)} : TerminalCursor{};
  if (column + 1 < screen.columns() && !screen.cell(column + 1, row).continuation &&
      shown_[size_t(row) * screen.columns() + column + 1].continuation) {
    // The wide glyph that stood here is gone: its right half must be repainted too.
    shown_[size_t(row) * screen.columns() + column + 1] = Cell{0, 0xFF, false};
  }
}

}  // namespace hostfw::console
