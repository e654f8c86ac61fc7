// The console's text modes: 80x25 first, as every console has, the larger ones images may ask for,
// and the terminal's own size when it is larger than 80x25, which is then the mode the console starts in.
#pragma once

#include <optional>
#include <vector>

#include "Devices/Console/ScreenModel.h"

namespace hostfw::console {

struct ConsoleModes {
  std::vector<TextMode> modes;
  size_t start = 0;
};

// terminal: the size of the terminal the console is shown on, when there is one.
ConsoleModes ModesFor(std::optional<TextMode> terminal);

}  // namespace hostfw::console
