#include "Devices/Console/PlainTextView.h"

#include "Devices/Console/Glyphs.h"
#include "Core/Utf8.h"

namespace hostfw::console {

void PlainTextView::written(const ScreenModel &screen, std::u16string_view text) {
  for (char16_t c : text) {
    if (c == u'\n') {
      endLine();
    } else if (c == u'\r') {
      column_ = 0;
    } else if (c == u'\b') {
      column_ -= column_ > 0 ? 1 : 0;
    } else if (GlyphWidth(c) != 0) {
      if (column_ >= line_.size()) {
        line_.resize(column_, u' ');
        line_ += c;
      } else {
        line_[column_] = c;
      }
      ++column_;
      pending_ = true;
    }
  }
  row_ = screen.cursorRow();
}

void PlainTextView::changed(const ScreenModel &screen) {
  if (screen.cursorRow() != row_) {
    if (pending_) {
      endLine();
    }
    row_ = screen.cursorRow();
  }
  column_ = screen.cursorColumn();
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
