#include "Core/HostWakeups.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <ctime>

namespace hostfw {

HostWakeups::HostWakeups(Clock &clock) : clock_(clock), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

HostWakeups::~HostWakeups() {
  if (epoll_ >= 0) {
    ::close(epoll_);
  }
}

bool HostWakeups::Watch(int fd) {
  // Edge-triggered: input that waits untaken (a card nobody polls) wakes one wait, not every one after it.
  epoll_event interest{};
  interest.events = EPOLLIN | EPOLLET;
  interest.data.fd = fd;
  if (epoll_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &interest) != 0) {
    return false;
  }
  watching_ = true;
  return true;
}

void HostWakeups::IdleUntil(std::uint64_t until) {
  if (!watching_ || clock_.Kind() == ClockKind::Virtual) {
    clock_.WaitUntil(until);
    return;
  }
  const std::uint64_t now = clock_.Now();
  if (until <= now) {
    return;
  }
  // A wait of years is as good as forever; the cap keeps the seconds in range.
  constexpr std::uint64_t kLongest = 3600ULL * 10'000'000;
  const std::uint64_t left = until - now < kLongest ? until - now : kLongest;
  const timespec timeout{time_t(left / 10'000'000), long(left % 10'000'000 * 100)};
  epoll_event ready[4];
  // An interrupted or failed wait only ends early: every caller looks again at what it waits for.
  ::epoll_pwait2(epoll_, ready, 4, &timeout, nullptr);
}

}  // namespace hostfw
