/*
 * Spends the elapsed milliseconds on the script's steps, emitting keys and moves until a pause
 * outlasts them.
 */
#include <type_traits>

#include "Devices/Console/KeySource.h"

namespace hostfw::console {

void ScriptKeySource::poll(uint64_t elapsedMs, Input &input) {
  uint64_t time = elapsedMs;
  while (next_ < steps_.size()) {
    const ScriptStep &step = steps_[next_];
    if (const auto *pause = std::get_if<Pause>(&step)) {
      // A pause of 100 polled with 60 and then 70 has 40 left the second time, and 30 go on to
      // later steps.
      uint64_t left = pause->milliseconds - waited_;
      if (time < left) {
        waited_ += time;
        return;
      }
      time -= left;
      waited_ = 0;
    } else if (const auto *key = std::get_if<EFI_KEY_DATA>(&step)) {
      input.keys.push_back(*key);
    } else {
      input.moves.push_back(std::get<PointerMove>(step));
    }
    ++next_;
  }
}

}  // namespace hostfw::console
