/*
 * Asks a terminal for its size and turns SIGWINCH into a flag to be polled. The handler only sets
 * gResized and takeResize() clears it, so several signals between two calls count as one.
 */
#include "Devices/Console/TerminalSize.h"

#include <sys/ioctl.h>

namespace hostfw::console {

namespace {

volatile std::sig_atomic_t gResized = 0;

void NoteResize(int) {
  gResized = 1;
}

}  // namespace

std::optional<TextMode> TerminalSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return TextMode{size.ws_col, size.ws_row};
}

ResizeWatch::ResizeWatch() {
  // Cleared before the handler is installed, so a resize noted under an earlier watch is not
  // reported.
  gResized = 0;
  struct sigaction action {};
  action.sa_handler = NoteResize;
  action.sa_flags = SA_RESTART;  // a resize interrupts no read or write of the run
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGWINCH, &action, &saved_);
}

ResizeWatch::~ResizeWatch() {
  ::sigaction(SIGWINCH, &saved_, nullptr);
}

bool ResizeWatch::takeResize() {
  if (gResized == 0) {
    return false;
  }
  gResized = 0;
  return true;
}

}  // namespace hostfw::console
