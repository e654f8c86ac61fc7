// Renders the screen model to an ANSI terminal: it repaints only the cells that changed since the
// last frame, places the terminal's cursor where the model's is and mirrors its visibility.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Devices/Console/ConsoleView.h"

namespace hostfw::console {

class AnsiRenderer : public ConsoleView {
 public:
  using Sink = std::function<void(std::string_view)>;

  explicit AnsiRenderer(Sink sink) : sink_(std::move(sink)) {}

  void written(const ScreenModel &screen, std::u16string_view) override { render(screen); }
  void changed(const ScreenModel &screen) override { render(screen); }
  void render(const ScreenModel &screen);
  // Plain colours, a visible cursor and a fresh line for whoever uses the terminal next.
  void finish() override { sink_("\x1b[0m\x1b[?25h\r\n"); }

 private:
  // Where the terminal's cursor stands while a frame is written; -1 when not known.
  struct TerminalCursor {
    int column = -1;
    int row = -1;
  };
  void repaintCell(std::string &out, const ScreenModel &screen, uint32_t column, uint32_t row, TerminalCursor &at);

  Sink sink_;
  std::vector<Cell> shown_;
  uint32_t shownColumns_ = 0;
  int shownAttribute_ = -1;
  int shownCursorVisible_ = -1;
};

// The SGR parameters of a console attribute: "0;<fg>;<bg>".
std::string AnsiColours(uint8_t attribute);

}  // namespace hostfw::console
