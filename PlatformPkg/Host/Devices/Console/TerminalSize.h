// The size of the terminal the console is shown on, and word when a person resizes it.
#pragma once

#include <csignal>
#include <optional>

#include "Devices/Console/ScreenModel.h"

namespace hostfw::console {

// The size fd's terminal reports; empty when fd is no terminal or it does not say.
std::optional<TextMode> TerminalSize(int fd);

// Notes every resize of the controlling terminal (SIGWINCH) from its construction to its end, when
// the signal's former handling comes back. One at a time.
class ResizeWatch {
 public:
  ResizeWatch();
  ~ResizeWatch();
  ResizeWatch(const ResizeWatch &) = delete;
  ResizeWatch &operator=(const ResizeWatch &) = delete;

  // True once after one or more resizes.
  bool takeResize();

 private:
  struct sigaction saved_ {};
};

}  // namespace hostfw::console
