// The terminal as a key source: stdin in raw mode (restored when done), read without blocking and
// decoded; an escape sequence left unfinished over one quiet poll is taken as typed.
#pragma once

#include <termios.h>

#include <optional>

#include "Devices/Console/KeyDecoder.h"
#include "Devices/Console/KeySource.h"

namespace hostfw::console {

class TerminalInput : public KeySource {
 public:
  // fd must be a terminal; its settings come back when this object goes.
  explicit TerminalInput(int fd);
  ~TerminalInput() override;
  TerminalInput(const TerminalInput &) = delete;
  TerminalInput &operator=(const TerminalInput &) = delete;

  void poll(uint64_t elapsedMs, Input &input) override;
  bool exhausted() const override { return closed_; }

 private:
  int fd_;
  std::optional<termios> saved_;
  KeyDecoder decoder_;
  bool closed_ = false;
};

}  // namespace hostfw::console
