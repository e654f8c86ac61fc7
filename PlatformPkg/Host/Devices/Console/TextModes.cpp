/*
 * Works out which text modes a console offers and which one it starts in. ScreenModes derives a
 * list from the pixel size, then ModesFor looks for the terminal's size in that list and appends
 * it only when it is new. A terminal size that fails Offered changes nothing, and the console
 * starts in mode 0.
 */
#include "Devices/Console/TextModes.h"

namespace hostfw::console {

namespace {

// A terminal can claim any size up to 65535 squared; beyond this one it is not believed.
constexpr TextMode kLargest{1024, 512};
constexpr uint32_t kCellWidth = 8, kCellHeight = 19, kHalfCellHeight = 12;

bool Offered(TextMode terminal) {
  bool fits = terminal.columns >= 80 && terminal.rows >= 25;
  // One larger side is enough: 100x25 passes, while 80x25 does not, being mode 0 already.
  bool larger = terminal.columns > 80 || terminal.rows > 25;
  bool believable = terminal.columns <= kLargest.columns && terminal.rows <= kLargest.rows;
  return fits && larger && believable;
}

bool Same(TextMode a, TextMode b) {
  return a.columns == b.columns && a.rows == b.rows;
}

std::vector<TextMode> ScreenModes(Resolution screen) {
  std::vector<TextMode> modes{{80, 25}};
  if (screen.horizontal >= 80 * kCellWidth && screen.vertical >= 50 * kHalfCellHeight) {
    modes.push_back({80, 50});
  }
  // The division drops partial cells: 800x600 pixels give 100 columns and 31 rows, as 31 * 19 is
  // 589.
  const TextMode whole{screen.horizontal / kCellWidth, screen.vertical / kCellHeight};
  bool listed = false;
  for (TextMode mode : modes) {
    listed = listed || Same(mode, whole);
  }
  // A 640x950 screen is 80x50 in whole cells too, so without the check that mode would be listed
  // twice.
  if (Offered(whole) && !listed) {
    modes.push_back(whole);
  }
  return modes;
}

}  // namespace

ConsoleModes ModesFor(Resolution screen, std::optional<TextMode> terminal) {
  ConsoleModes console{ScreenModes(screen), 0};
  if (!terminal || !Offered(*terminal)) {
    return console;
  }
  for (size_t mode = 0; mode < console.modes.size(); ++mode) {
    if (Same(console.modes[mode], *terminal)) {
      console.start = mode;
      return console;
    }
  }
  console.modes.push_back(*terminal);
  console.start = console.modes.size() - 1;
  return console;
}

}  // namespace hostfw::console
