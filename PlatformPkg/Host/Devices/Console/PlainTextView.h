// The console as plain UTF-8 lines without escapes, for runs whose output is diffed. It keeps one
// line being written, which may wrap over several rows: carriage return and backspace move within it,
// cursor moves within its rows land in it, a line feed or a jump to another row ends it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Devices/Console/ConsoleView.h"

namespace hostfw::console {

class PlainTextView : public ConsoleView {
 public:
  using Sink = std::function<void(std::string_view)>;

  explicit PlainTextView(Sink sink) : sink_(std::move(sink)) {}
  ~PlainTextView() override { finish(); }

  void written(const ScreenModel &screen, std::u16string_view text) override;
  void changed(const ScreenModel &screen) override;
  // Ends a line still being written.
  void finish() override;

 private:
  void endLine();
  // The cursor's place in the line, when it lies on one of the line's rows.
  bool placeCursor(const ScreenModel &screen);

  Sink sink_;
  std::u16string line_;
  size_t column_ = 0;  // in the line: rows above the cursor's count the screen's width each
  uint64_t top_ = 0;   // the line's first row, counted with the rows scrolled away
  bool pending_ = false;
};

}  // namespace hostfw::console
