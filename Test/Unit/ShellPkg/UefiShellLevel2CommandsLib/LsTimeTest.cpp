// The time ls shows for a file: moved from the file's own zone to the local one across days, months and years.
#include <gtest/gtest.h>

#include "Ls.h"

namespace {

// A stored time with its own zone, the local zone in minutes, and the date and time expected after
// the shift.
struct ZoneShift {
  const char *What;
  EFI_TIME Stored;
  INT16 LocalZone;
  UINT16 Year;
  UINT8 Month, Day, Hour, Minute;
};

// Seconds, nanoseconds and daylight get nonzero values so that a shift which cleared them would be
// caught.
EFI_TIME At(UINT16 Year, UINT8 Month, UINT8 Day, UINT8 Hour, UINT8 Minute, INT16 Zone) {
  EFI_TIME Time{};
  Time.Year = Year;
  Time.Month = Month;
  Time.Day = Day;
  Time.Hour = Hour;
  Time.Minute = Minute;
  Time.Second = 42;
  Time.Nanosecond = 7;
  Time.TimeZone = Zone;
  Time.Daylight = 1;
  return Time;
}

// The shift is the stored zone minus the local one, in minutes. 00:10 with -60 against 0 moves
// back an hour to 23:10 of the day before; 23:30 with 45 moves on to 00:15. The last case shifts
// by -1440 - 1440 = -2880 minutes, two whole days, so one day's carry is not enough.
const ZoneShift kShifts[] = {
    {"back into a leap February", At(2024, 3, 1, 0, 10, -60), 0, 2024, 2, 29, 23, 10},
    {"back into a plain February", At(2023, 3, 1, 0, 10, -60), 0, 2023, 2, 28, 23, 10},
    {"a century that is not a leap year", At(1900, 3, 1, 0, 10, -60), 0, 1900, 2, 28, 23, 10},
    {"a fourth century that is", At(2000, 3, 1, 0, 10, -60), 0, 2000, 2, 29, 23, 10},
    {"forward within the day", At(2024, 3, 1, 0, 10, 60), 0, 2024, 3, 1, 1, 10},
    {"forward past the year's end", At(2024, 12, 31, 23, 30, 45), 0, 2025, 1, 1, 0, 15},
    {"back past the year's start", At(2024, 1, 1, 0, 5, -10), 0, 2023, 12, 31, 23, 55},
    {"forward past a 30-day month", At(2024, 4, 30, 22, 0, 180), 0, 2024, 5, 1, 1, 0},
    {"the same zone leaves it", At(2024, 4, 30, 22, 0, 180), 180, 2024, 4, 30, 22, 0},
    {"a whole day at most", At(2024, 6, 15, 12, 0, -1440), 1440, 2024, 6, 13, 12, 0},
};

TEST(LsShiftTimeToZone, MovesMinutesHoursDaysMonthsAndYears) {
  for (const ZoneShift &Shift : kShifts) {
    SCOPED_TRACE(Shift.What);
    // The shift works in place, so it gets a copy; the stored value is still needed for the
    // comparisons below.
    EFI_TIME Time = Shift.Stored;
    LsShiftTimeToZone(&Time, Shift.LocalZone);
    EXPECT_EQ(Time.Year, Shift.Year);
    EXPECT_EQ(Time.Month, Shift.Month);
    EXPECT_EQ(Time.Day, Shift.Day);
    EXPECT_EQ(Time.Hour, Shift.Hour);
    EXPECT_EQ(Time.Minute, Shift.Minute);
    // What the shift does not touch: seconds, nanoseconds, the zone and daylight fields.
    EXPECT_EQ(Time.Second, Shift.Stored.Second);
    EXPECT_EQ(Time.Nanosecond, Shift.Stored.Nanosecond);
    // The zone field still names the file's zone although the hour is now local, so shifting the
    // same value twice would move it twice.
    EXPECT_EQ(Time.TimeZone, Shift.Stored.TimeZone);
    EXPECT_EQ(Time.Daylight, Shift.Stored.Daylight);
  }
}

}  // namespace
