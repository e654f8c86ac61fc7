// The console's text modes follow the screen's resolution: 80x25 first, as every console has, 80x50 where the
// screen holds 50 rows of half-height cells, and the whole screen in 8x19 cells when that is larger; then the
// terminal's own size when it is larger than 80x25, which is then the mode the console starts in.
#pragma once

#include <optional>
#include <vector>

#include "Devices/Console/ScreenModel.h"

namespace hostfw::console {

struct Resolution {
  uint32_t horizontal;
  uint32_t vertical;
};

// A console without graphics output has the text modes of this screen.
inline constexpr Resolution kTextScreen{800, 600};

struct ConsoleModes {
  std::vector<TextMode> modes;
  size_t start = 0;
};

// terminal: the size of the terminal the console is shown on, when there is one.
ConsoleModes ModesFor(Resolution screen, std::optional<TextMode> terminal);

}  // namespace hostfw::console
