// Renders the screen model to an ANSI terminal: it repaints only the cells that changed since the
// last frame, places the terminal's cursor where the model's is and mirrors its visibility.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Devices/Console/ConsoleView.h"

namespace hostfw::console {

class AnsiRenderer : public ConsoleView {
 public:
  using Sink = std::function<void(std::string_view)>;

  // terminal: the size of the terminal drawn on, when known.
  explicit AnsiRenderer(Sink sink, std::optional<TextMode> terminal = std::nullopt)
      : sink_(std::move(sink)), terminal_(terminal) {}

  void written(const ScreenModel &screen, std::u16string_view) override { render(screen); }
  void changed(const ScreenModel &screen) override { render(screen); }
  void render(const ScreenModel &screen);
  // The terminal is now this size: the whole screen is drawn again, and whatever lies beyond the
  // terminal's edges is left out, so a terminal smaller than the mode shows its top-left part rather
  // than lines wrapped over each other.
  void resized(const ScreenModel &screen, TextMode terminal);
  // Plain colours, a visible cursor and a fresh line for whoever uses the terminal next.
  void finish() override { sink_("\x1b[0m\x1b[?25h\r\n"); }

 private:
  // Where the terminal's cursor stands while a frame is written; -1 when not known.
  struct TerminalCursor {
    int column = -1;
    int row = -1;
  };
  void repaintCell(std::string &out, const ScreenModel &screen, uint32_t column, uint32_t row, TerminalCursor &at);
  // The part of the screen the terminal shows.
  uint32_t visibleColumns(const ScreenModel &screen) const;
  uint32_t visibleRows(const ScreenModel &screen) const;

  Sink sink_;
  std::optional<TextMode> terminal_;  // unknown until told: as large as the screen
  std::vector<Cell> shown_;
  uint32_t shownColumns_ = 0;
  int shownAttribute_ = -1;
  int shownCursorVisible_ = -1;
};

// The SGR parameters of a console attribute: "0;<fg>;<bg>".
std::string AnsiColours(uint8_t attribute);

}  // namespace hostfw::console
