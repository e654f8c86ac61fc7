/*
 * Converts between EFI_TIME and nanoseconds since 1970, keeping a set time as an offset from a
 * running base. Set stores the difference between the requested time and the base, and Get adds it
 * back and splits the sum into date and time of day. The time zone and daylight flags are stored
 * and returned but do not enter the arithmetic.
 */
#include "Core/RealTimeClock.h"

#include <chrono>

namespace hostfw {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kVirtualStart = 1'735'689'600;  // 2025-01-01 00:00:00

bool IsLeap(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table; IsValid checks that before calling.
unsigned DaysIn(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date, and back (the proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last. For 1970-01-01, y becomes 1969,
  // era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t *year, unsigned *month, unsigned *day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  *day = unsigned(doy - (153 * mp + 2) / 5 + 1);
  *month = unsigned(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2);
}

// Plain division rounds toward zero, which is wrong before 1970: -1 second must fall on day -1,
// leaving 86399 seconds in that day, or 23:59:59.
__int128 FloorDiv(__int128 a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

bool RealTimeClock::IsValid(const EFI_TIME &time) {
  if (time.Year < 1900 || time.Year > 9999 || time.Month < 1 || time.Month > 12 || time.Day < 1 ||
      time.Day > DaysIn(time.Year, time.Month) || time.Hour > 23 || time.Minute > 59 || time.Second > 59 ||
      time.Nanosecond > 999'999'999) {
    return false;
  }
  if (time.TimeZone != EFI_UNSPECIFIED_TIMEZONE && (time.TimeZone < -1440 || time.TimeZone > 1440)) {
    return false;
  }
  return (time.Daylight & ~(EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT)) == 0;
}

std::int64_t RealTimeClock::BaseNanoseconds() const {
  if (clock_.Kind() == ClockKind::Virtual) {
    // The virtual clock counts in units of 100 nanoseconds.
    return kVirtualStart * kSecond + std::int64_t(clock_.Now()) * 100;
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

EFI_STATUS RealTimeClock::Get(EFI_TIME *time, EFI_TIME_CAPABILITIES *capabilities) const {
  if (time == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const __int128 now = BaseNanoseconds() + offset_;
  // Flooring keeps the remainders below from going negative, so they fit the unsigned time fields.
  const auto seconds = std::int64_t(FloorDiv(now, kSecond));
  const auto days = std::int64_t(FloorDiv(seconds, kDay));
  const std::int64_t inDay = seconds - days * kDay;
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days, &year, &month, &day);
  *time = EFI_TIME{UINT16(year),
                   UINT8(month),
                   UINT8(day),
                   UINT8(inDay / 3600),
                   UINT8(inDay / 60 % 60),
                   UINT8(inDay % 60),
                   0,
                   UINT32(now - __int128(seconds) * kSecond),
                   timeZone_,
                   daylight_,
                   0};
  if (capabilities != nullptr) {
    *capabilities = EFI_TIME_CAPABILITIES{1, 50'000'000, FALSE};
  }
  return EFI_SUCCESS;
}

EFI_STATUS RealTimeClock::Set(const EFI_TIME *time) {
  if (time == nullptr || !IsValid(*time)) {
    return EFI_INVALID_PARAMETER;
  }
  const std::int64_t seconds =
      DaysFromCivil(time->Year, time->Month, time->Day) * kDay + time->Hour * 3600 + time->Minute * 60 + time->Second;
  // The base is subtracted, so a later Get returns the time set here plus whatever the base has
  // advanced since.
  offset_ = __int128(seconds) * kSecond + time->Nanosecond - BaseNanoseconds();
  timeZone_ = time->TimeZone;
  daylight_ = time->Daylight;
  return EFI_SUCCESS;
}

}  // namespace hostfw
