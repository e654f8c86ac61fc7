#include "Devices/Console/TextModes.h"

namespace hostfw::console {

namespace {

// A terminal can claim any size up to 65535 squared; beyond this one it is not believed.
constexpr TextMode kLargest{1024, 512};

bool Offered(TextMode terminal) {
  bool fits = terminal.columns >= 80 && terminal.rows >= 25;
  bool larger = terminal.columns > 80 || terminal.rows > 25;
  bool believable = terminal.columns <= kLargest.columns && terminal.rows <= kLargest.rows;
  return fits && larger && believable;
}

}  // namespace

ConsoleModes ModesFor(std::optional<TextMode> terminal) {
  ConsoleModes console{{{80, 25}, {80, 50}, {100, 31}}, 0};
  if (!terminal || !Offered(*terminal)) {
    return console;
  }
  for (size_t mode = 0; mode < console.modes.size(); ++mode) {
    if (console.modes[mode].columns == terminal->columns && console.modes[mode].rows == terminal->rows) {
      console.start = mode;
      return console;
    }
  }
  console.modes.push_back(*terminal);
  console.start = console.modes.size() - 1;
  return console;
}

}  // namespace hostfw::console
