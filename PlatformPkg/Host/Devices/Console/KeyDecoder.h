// Turns the bytes a terminal in raw mode sends into UEFI keys: UTF-8 text, control bytes, and the
// escape sequences of arrows, editing keys and F1-F12 with their Shift, Alt and Ctrl modifiers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Protocol/SimpleTextInEx.h"

namespace hostfw::console {

class KeyDecoder {
 public:
  // Decodes what is complete; an unfinished sequence waits for more bytes.
  void feed(std::string_view bytes, std::vector<EFI_KEY_DATA> &keys);
  // The terminal went quiet: a lone Esc is the Esc key, and unfinished sequences are given up.
  void idle(std::vector<EFI_KEY_DATA> &keys);
  bool waiting() const { return !pending_.empty(); }

 private:
  // Decodes one key from the front of pending_; returns the bytes it used, 0 when incomplete.
  size_t decodeOne(std::vector<EFI_KEY_DATA> &keys, bool final);

  std::string pending_;
};

}  // namespace hostfw::console
