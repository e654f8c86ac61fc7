/*
 * Exercises the runtime clock services: which times SetTime accepts, how the clock advances from a
 * set time, and that wakeup timers are refused. Valid and invalid times are built by a small
 * helper, and time is moved forward with the Stall boot service.
 */
#include "MachineTest.h"

namespace hostfw::test {
namespace {

using TimeTest = MachineTest;

// Fills the fields by position; nanoseconds and daylight are 0 and the zone is unspecified unless
// a case changes them.
EFI_TIME Time(UINT16 year, UINT8 month, UINT8 day, UINT8 hour = 0, UINT8 minute = 0, UINT8 second = 0) {
  return EFI_TIME{year, month, day, hour, minute, second, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
}

TEST_F(TimeTest, SetTimeChecksEveryField) {
  struct Case {
    const char *what;
    EFI_TIME time;
    EFI_STATUS expected;
  };
  // Takes the time by value and returns the changed copy, for fields that Time() has no parameter
  // for.
  auto with = [](EFI_TIME time, auto change) {
    change(time);
    return time;
  };
  // Most cases sit on or just past a limit. For leap years, 2000 is divisible by 400 and has a 29
  // February, while 1900 is divisible only by 100 and has none.
  const Case cases[] = {
      {"ordinary", Time(2024, 6, 30, 23, 59, 59), EFI_SUCCESS},
      {"leap day", Time(2024, 2, 29), EFI_SUCCESS},
      {"leap day of a century", Time(2000, 2, 29), EFI_SUCCESS},
      {"no leap day in 1900", Time(1900, 2, 29), EFI_INVALID_PARAMETER},
      {"no leap day in 2023", Time(2023, 2, 29), EFI_INVALID_PARAMETER},
      {"day 31 of April", Time(2024, 4, 31), EFI_INVALID_PARAMETER},
      {"year 1899", Time(1899, 12, 31), EFI_INVALID_PARAMETER},
      {"year 9999", Time(9999, 12, 31), EFI_SUCCESS},
      {"year 10000", Time(10000, 1, 1), EFI_INVALID_PARAMETER},
      {"month 0", Time(2024, 0, 1), EFI_INVALID_PARAMETER},
      {"month 13", Time(2024, 13, 1), EFI_INVALID_PARAMETER},
      {"day 0", Time(2024, 1, 0), EFI_INVALID_PARAMETER},
      {"hour 24", Time(2024, 1, 1, 24), EFI_INVALID_PARAMETER},
      {"minute 60", Time(2024, 1, 1, 0, 60), EFI_INVALID_PARAMETER},
      {"second 60", Time(2024, 1, 1, 0, 0, 60), EFI_INVALID_PARAMETER},
      {"nanosecond", with(Time(2024, 1, 1), [](EFI_TIME &t) { t.Nanosecond = 1'000'000'000; }), EFI_INVALID_PARAMETER},
      {"zone -1440", with(Time(2024, 1, 1), [](EFI_TIME &t) { t.TimeZone = -1440; }), EFI_SUCCESS},
      {"zone 1441", with(Time(2024, 1, 1), [](EFI_TIME &t) { t.TimeZone = 1441; }), EFI_INVALID_PARAMETER},
      {"daylight bits", with(Time(2024, 1, 1), [](EFI_TIME &t) { t.Daylight = 3; }), EFI_SUCCESS},
      {"unknown daylight bit", with(Time(2024, 1, 1), [](EFI_TIME &t) { t.Daylight = 4; }), EFI_INVALID_PARAMETER},
  };
  for (const Case &c : cases) {
    // SetTime takes a pointer to non-const, so each const case is copied first.
    EFI_TIME time = c.time;
    EXPECT_EQ(rt->SetTime(&time), c.expected) << c.what;
  }
  EXPECT_EQ(rt->SetTime(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->GetTime(nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(TimeTest, TheClockRunsOnFromWhatWasSetAcrossMidnightAndLeapDay) {
  EFI_TIME set = Time(2024, 2, 28, 23, 59, 58);
  set.TimeZone = 60;
  set.Daylight = EFI_TIME_ADJUST_DAYLIGHT;
  ASSERT_EQ(rt->SetTime(&set), EFI_SUCCESS);
  // Stall counts microseconds: 3 seconds after 23:59:58 on 28 February 2024 is 00:00:01 on the
  // 29th.
  bs->Stall(3'000'000);
  EFI_TIME now{};
  EFI_TIME_CAPABILITIES capabilities{};
  ASSERT_EQ(rt->GetTime(&now, &capabilities), EFI_SUCCESS);
  EXPECT_EQ(now.Year, 2024);
  EXPECT_EQ(now.Month, 2);
  EXPECT_EQ(now.Day, 29);
  EXPECT_EQ(now.Hour, 0);
  EXPECT_EQ(now.Second, 1);
  EXPECT_EQ(now.TimeZone, 60);
  EXPECT_EQ(now.Daylight, EFI_TIME_ADJUST_DAYLIGHT);
  // Resolution is in counts per second, so 1 means a clock that ticks once a second.
  EXPECT_EQ(capabilities.Resolution, 1u);
  EXPECT_TRUE(RealTimeClock::IsValid(now));
}

TEST_F(TimeTest, WakeupTimeIsUnsupported) {
  BOOLEAN enabled = 0;
  BOOLEAN pending = 0;
  // All three pointers are valid, so the refusal cannot be blamed on the arguments.
  EFI_TIME time{};
  EXPECT_EQ(rt->GetWakeupTime(&enabled, &pending, &time), EFI_UNSUPPORTED);
  EXPECT_EQ(rt->SetWakeupTime(FALSE, nullptr), EFI_UNSUPPORTED);
}

}  // namespace
}  // namespace hostfw::test
