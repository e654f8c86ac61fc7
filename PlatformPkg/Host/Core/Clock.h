// The machine's time base in the timer unit of 100 ns. The real clock follows the host; the virtual clock
// moves only when the machine waits, so stalls and time-outs are instant and deterministic in tests.
#pragma once

#include <chrono>
#include <cstdint>

namespace hostfw {

enum class ClockKind { Real, Virtual };

class Clock {
 public:
  explicit Clock(ClockKind kind);

  ClockKind Kind() const { return kind_; }
  // Time since the machine started, in 100 ns units. Asked on every service call, so the virtual case is inline.
  std::uint64_t Now() const { return kind_ == ClockKind::Virtual ? virtualNow_ : RealNow(); }
  // Lets time pass until Now() >= until: instantly on the virtual clock, by sleeping on the real one.
  void WaitUntil(std::uint64_t until);

 private:
  std::uint64_t RealNow() const;

  ClockKind kind_;
  std::chrono::steady_clock::time_point start_;
  std::uint64_t virtualNow_ = 0;
};

}  // namespace hostfw
