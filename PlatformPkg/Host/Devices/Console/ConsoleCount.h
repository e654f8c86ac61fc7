// A view that counts what an image writes to the console: the characters of every OutputString and the calls
// that change anything else (cursor, attribute, clear, mode). Benchmarks read it with --console-count.
#pragma once

#include <cstdint>

#include "Devices/Console/ConsoleView.h"

namespace hostfw::console {

class ConsoleCount : public ConsoleView {
 public:
  void written(const ScreenModel &, std::u16string_view text) override { characters += text.size(); }
  void changed(const ScreenModel &) override { ++changes; }

  std::uint64_t characters = 0;
  std::uint64_t changes = 0;
};

}  // namespace hostfw::console
