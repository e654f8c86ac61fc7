// The key script of --keys: text typed as keys (a line end is Enter), named keys in braces such as
// {up} {f10} {ctrl-c} {shift-tab} {esc}, pauses in virtual milliseconds as {pause 250}, pointer
// moves as {mouse DX DY [left] [right]}, and "{{" for a brace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Protocol/SimpleTextInEx.h"

namespace hostfw::console {

struct Pause {
  uint64_t milliseconds;

  bool operator==(const Pause &) const = default;
};

struct PointerMove {
  int32_t dx;
  int32_t dy;
  bool left;
  bool right;

  bool operator==(const PointerMove &) const = default;
};

using ScriptStep = std::variant<EFI_KEY_DATA, Pause, PointerMove>;

struct KeyScript {
  std::vector<ScriptStep> steps;
  std::string error;  // "line N: ..." when the script could not be read; then steps is empty
};

KeyScript ParseKeyScript(std::string_view script);

}  // namespace hostfw::console
