#include "Devices/Console/TerminalInput.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace hostfw::console {

TerminalInput::TerminalInput(int fd) : fd_(fd) {
  termios settings{};
  if (::tcgetattr(fd_, &settings) == 0) {
    saved_ = settings;
    ::cfmakeraw(&settings);
    settings.c_oflag |= OPOST | ONLCR;  // output stays line-oriented for anything printed beside the console
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0) {
      saved_.reset();  // still cooked: keys come a line at a time, nothing to restore
    }
  }
}

TerminalInput::~TerminalInput() {
  if (saved_) {
    ::tcsetattr(fd_, TCSANOW, &*saved_);
  }
}

void TerminalInput::poll(uint64_t, Input &input) {
  bool received = false;
  while (!closed_) {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0 || (ready.revents & (POLLIN | POLLHUP)) == 0) {
      break;
    }
    char bytes[256];
    ssize_t got = ::read(fd_, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      closed_ = true;  // the terminal is gone: no more keys
      break;
    }
    decoder_.feed(std::string_view(bytes, size_t(got)), input.keys);
    received = true;
  }
  if (!received && decoder_.waiting()) {
    decoder_.idle(input.keys);
  }
}

}  // namespace hostfw::console
