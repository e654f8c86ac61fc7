/*
 * Keeps the grid of cells and the cursor that console output lands on. write() sorts characters
 * into controls and glyphs, put() stores a glyph and advances the cursor, and lineFeed() and
 * scrollUp() take over at the edges. Each mode change goes through clear(), which sizes cells_ to
 * the new mode.
 */
#include "Devices/Console/ScreenModel.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "Devices/Console/Glyphs.h"

namespace hostfw::console {

ScreenModel::ScreenModel(std::vector<TextMode> modes, size_t start) : modes_(std::move(modes)), mode_(start) {
  assert(mode_ < modes_.size());
  clear();
}

bool ScreenModel::setMode(size_t mode) {
  if (mode >= modes_.size()) {
    return false;
  }
  mode_ = mode;
  clear();
  return true;
}

void ScreenModel::setModes(std::vector<TextMode> modes, size_t start) {
  // Checked before the move below, which takes the contents of modes.
  assert(start < modes.size());
  modes_ = std::move(modes);
  mode_ = start;
  clear();
}

bool ScreenModel::setCursor(uint32_t column, uint32_t row) {
  if (column >= columns() || row >= rows()) {
    return false;
  }
  column_ = column;
  row_ = row;
  return true;
}

void ScreenModel::clear() {
  // The blanks carry the current attribute, so set it before clearing to change the background.
  // scrolled_ is not reset.
  cells_.assign(size_t(columns()) * rows(), blank());
  column_ = 0;
  row_ = 0;
}

bool ScreenModel::write(std::u16string_view text) {
  bool allShown = true;
  for (char16_t c : text) {
    switch (c) {
      case u'\r':
        column_ = 0;
        break;
      case u'\n':
        lineFeed();
        break;
      case u'\b':
        // Backspace only moves the cursor: it erases nothing and does not go back to the row
        // above.
        if (column_ > 0) {
          --column_;
        }
        break;
      case 0xFFF1:  // wide and narrow switches: the glyph itself decides its width here
      case 0xFFF2:
        break;
      default:
        if (int width = GlyphWidth(c); width != 0) {
          put(c, width);
        } else {
          allShown = false;
        }
    }
  }
  return allShown;
}

void ScreenModel::put(char16_t glyph, int width) {
  // At 80 columns a wide glyph at column 79 would need column 80, so it goes to the next row and
  // column 79 keeps its content.
  if (width == 2 && column_ + 1 >= columns()) {
    column_ = 0;  // a wide glyph never straddles the right edge
    lineFeed();
  }
  // Overwriting either half of a wide glyph leaves the other half blank.
  for (int i = 0; i < width; ++i) {
    uint32_t column = column_ + i;
    // The two passes for a wide glyph may blank its own cells as well, so the glyph has to be
    // stored after this loop.
    if (at(column, row_).continuation && column > 0) {
      at(column - 1, row_) = blank();
    }
    if (column + 1 < columns() && at(column + 1, row_).continuation) {
      at(column + 1, row_) = blank();
    }
  }
  at(column_, row_) = Cell{glyph, attribute_, false};
  if (width == 2) {
    at(column_ + 1, row_) = Cell{u' ', attribute_, true};
  }
  column_ += width;
  if (column_ >= columns()) {
    column_ = 0;
    lineFeed();
  }
}

void ScreenModel::lineFeed() {
  if (row_ + 1 < rows()) {
    ++row_;
  } else {
    scrollUp();
  }
}

void ScreenModel::scrollUp() {
  ++scrolled_;
  // The ranges overlap, but the destination starts first, so a forward move reads each cell before
  // overwriting it.
  std::move(cells_.begin() + columns(), cells_.end(), cells_.begin());
  std::fill(cells_.end() - columns(), cells_.end(), blank());
}

}  // namespace hostfw::console
