// Host descriptors whose new input ends an idle wait of the machine early (a frame on a TAP device): a wait
// for the network then wakes when a frame comes, not at the next timer tick. Only the real clock waits on
// them; on the virtual clock nothing outside the machine ends a wait.
#pragma once

#include <cstdint>

#include "Core/Clock.h"

namespace hostfw {

class HostWakeups {
 public:
  explicit HostWakeups(Clock &clock);
  ~HostWakeups();
  HostWakeups(const HostWakeups &) = delete;
  HostWakeups &operator=(const HostWakeups &) = delete;

  // Watches fd for new input until it is closed; false when the host refuses.
  bool Watch(int fd);
  // Lets time pass until Now() >= until, or less when a watched descriptor gets new input first.
  void IdleUntil(std::uint64_t until);

 private:
  Clock &clock_;
  int epoll_ = -1;
  bool watching_ = false;
};

}  // namespace hostfw
