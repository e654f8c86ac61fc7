/*
 * Forwards each byte to the sink at once and also collects the current line, so that a newline can
 * test it for the assertion form and pass a match to the callback.
 */
#include "Core/DebugSerial.h"

#include <cctype>

namespace hostfw {
namespace {

// Lines longer than a report can be (the images format into 256 bytes) are not kept whole.
constexpr std::size_t kMaxLine = 4096;

}  // namespace

bool DebugSerial::IsAssertionReport(std::string_view line) {
  const std::size_t start = line.find("ASSERT [");
  if (start == std::string_view::npos) {
    return false;
  }
  line.remove_prefix(start + 8);
  const std::size_t module = line.find("] ");
  if (module == std::string_view::npos) {
    return false;
  }
  line.remove_prefix(module + 2);
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos || open == 0) {
    return false;
  }
  std::size_t i = open + 1;
  const std::size_t digits = i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
    ++i;
  }
  // In "ASSERT [Core] a.c(12): x" the digits are "12" and "): " must follow them directly.
  return i > digits && line.substr(i, 3) == "): ";
}

void DebugSerial::Put(char c) {
  sink_(std::string_view(&c, 1));
  if (c != '\n') {
    if (line_.size() < kMaxLine) {
      line_ += c;
    }
    return;
  }
  std::string line;
  // Swapping empties the member before the callback runs, so the next line starts empty even if
  // the callback throws.
  line.swap(line_);
  if (IsAssertionReport(line)) {
    onAssertion_(line);
  }
}

}  // namespace hostfw
