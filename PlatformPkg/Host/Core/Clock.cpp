#include "Core/Clock.h"

#include <thread>

namespace hostfw {

using Ticks = std::chrono::duration<std::uint64_t, std::ratio<1, 10'000'000>>;

Clock::Clock(ClockKind kind) : kind_(kind), start_(std::chrono::steady_clock::now()) {}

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
