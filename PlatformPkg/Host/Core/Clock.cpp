#include "Core/Clock.h"

#include <sys/prctl.h>

#include <thread>

namespace hostfw {

using Ticks = std::chrono::duration<std::uint64_t, std::ratio<1, 10'000'000>>;

Clock::Clock(ClockKind kind) : kind_(kind), start_(std::chrono::steady_clock::now()) {
  if (kind_ == ClockKind::Real) {
    // The host lets a sleep overrun by its timer slack (50 µs by default), which doubles a 50 µs Stall.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
  }
}

std::uint64_t Clock::RealNow() const {
  return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now() - start_).count();
}

void Clock::WaitUntil(std::uint64_t until) {
  if (kind_ == ClockKind::Virtual) {
    if (until > virtualNow_) {
      virtualNow_ = until;
    }
    return;
  }
  std::this_thread::sleep_until(start_ + Ticks(until));
}

}  // namespace hostfw
