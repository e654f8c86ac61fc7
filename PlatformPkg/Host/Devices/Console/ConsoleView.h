// Something that shows the screen model to a person or a file: told after every console call.
#pragma once

#include <string_view>

#include "Devices/Console/ScreenModel.h"

namespace hostfw::console {

class ConsoleView {
 public:
  virtual ~ConsoleView() = default;
  // After OutputString, with the text that was written.
  virtual void written(const ScreenModel &screen, std::u16string_view text) = 0;
  // After any other change: cursor, attribute, clear, mode.
  virtual void changed(const ScreenModel &screen) = 0;
  // The run is over: anything held back is written, and the output left as it was found.
  virtual void finish() {}
};

}  // namespace hostfw::console
