/*
 * Rebuilds the console's output as one logical line at a time and hands each finished line to the
 * sink. written() edits the line from the text, then corrects column_ from the screen, so the
 * screen must have taken the text before; changed() decides from the cursor alone whether the line
 * goes on or ends.
 */
#include "Devices/Console/PlainTextView.h"

#include <algorithm>

#include "Devices/Console/Glyphs.h"
#include "Core/Utf8.h"

namespace hostfw::console {

void PlainTextView::written(const ScreenModel &screen, std::u16string_view text) {
  const size_t width = screen.columns();
  for (char16_t c : text) {
    if (c == u'\n') {
      // At width 80 and column_ 85 the cursor is on the line's second row, so the next line starts
      // 85 / 80 + 1 = 2 rows below top_.
      top_ += column_ / width + 1;
      endLine();
    } else if (c == u'\r') {
      column_ -= column_ % width;
    } else if (c == u'\b') {
      column_ -= column_ % width > 0 ? 1 : 0;
    } else if (GlyphWidth(c) != 0) {
      if (column_ >= line_.size()) {
        // The cursor may stand beyond the text; blanks fill the gap.
        line_.resize(column_, u' ');
        line_ += c;
      } else {
        line_[column_] = c;
      }
      ++column_;
      pending_ = true;
    }
  }
  // The screen knows best where the cursor is (wide glyphs wrap early).
  placeCursor(screen);
}

void PlainTextView::changed(const ScreenModel &screen) {
  if (placeCursor(screen)) {
    return;
  }
  if (pending_) {
    endLine();
  }
  top_ = screen.cursorRow() + screen.scrolledRows();
  column_ = screen.cursorColumn();
}

bool PlainTextView::placeCursor(const ScreenModel &screen) {
  const uint64_t row = screen.cursorRow() + screen.scrolledRows();
  const size_t width = screen.columns();
  // The extra row covers immediate wrap: 80 characters at width 80 leave the cursor on a second
  // row that still belongs to the line.
  const uint64_t rows = std::max(line_.size(), column_) / width + 1;
  if (row < top_ || row >= top_ + rows) {
    return false;
  }
  column_ = size_t(row - top_) * width + screen.cursorColumn();
  return true;
}

void PlainTextView::finish() {
  if (pending_) {
    endLine();
  }
}

void PlainTextView::endLine() {
  size_t end = line_.find_last_not_of(u' ');
  line_.erase(end == std::u16string::npos ? 0 : end + 1);
  sink_(text::ToUtf8(line_) + "\n");
  line_.clear();
  column_ = 0;
  pending_ = false;
}

}  // namespace hostfw::console
