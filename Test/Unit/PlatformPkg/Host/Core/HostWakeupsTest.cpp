// Idle waits that new host input ends early (on the real clock only), once per arrival.
#include "Core/HostWakeups.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace hostfw {
namespace {

constexpr std::uint64_t kSecond = 10'000'000;

struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(ends), 0); }
  ~Pipe() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  void put() { EXPECT_EQ(::write(ends[1], "x", 1), 1); }
};

TEST(HostWakeups, NewInputEndsARealWaitOnceAndTheNextWaitRunsItsTime) {
  Clock clock(ClockKind::Real);
  HostWakeups wakeups(clock);
  Pipe pipe;
  ASSERT_TRUE(wakeups.Watch(pipe.ends[0]));

  pipe.put();
  wakeups.IdleUntil(clock.Now() + 60 * kSecond);
  EXPECT_LT(clock.Now(), 30 * kSecond) << "input that came did not end the wait";

  // The byte is still there, untaken: it must not end every wait after the first.
  const std::uint64_t until = clock.Now() + kSecond / 50;
  wakeups.IdleUntil(until);
  EXPECT_GE(clock.Now(), until);
}

TEST(HostWakeups, VirtualTimeJumpsToTheDeadlineWhateverComes) {
  Clock clock(ClockKind::Virtual);
  HostWakeups wakeups(clock);
  Pipe pipe;
  ASSERT_TRUE(wakeups.Watch(pipe.ends[0]));
  pipe.put();
  wakeups.IdleUntil(5 * kSecond);
  EXPECT_EQ(clock.Now(), 5 * kSecond);
}

TEST(HostWakeups, ADescriptorThatCannotBeWatchedIsRefused) {
  Clock clock(ClockKind::Real);
  HostWakeups wakeups(clock);
  EXPECT_FALSE(wakeups.Watch(-1));
  const std::uint64_t until = clock.Now() + kSecond / 100;
  wakeups.IdleUntil(until);
  EXPECT_GE(clock.Now(), until);
}

}  // namespace
}  // namespace hostfw
