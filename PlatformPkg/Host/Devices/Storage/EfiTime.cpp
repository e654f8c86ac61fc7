#include "Devices/Storage/EfiTime.h"

#include <cstring>

namespace hostfw::storage {

namespace {

bool LeapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool ValidEfiTime(const EFI_TIME &time) {
  bool zoneOk = time.TimeZone == EFI_UNSPECIFIED_TIMEZONE || (time.TimeZone >= -1440 && time.TimeZone <= 1440);
  return time.Year >= 1900 && time.Year <= 9999 && time.Month >= 1 && time.Month <= 12 && time.Day >= 1 &&
         time.Day <= DaysInMonth(time.Year, time.Month) && time.Hour < 24 && time.Minute < 60 && time.Second < 60 &&
         time.Nanosecond < 1000000000 && zoneOk && (time.Daylight & ~0x03) == 0;
}

bool IsZeroEfiTime(const EFI_TIME &time) {
  static constexpr EFI_TIME kZero{};
  return std::memcmp(&time, &kZero, sizeof time) == 0;
}

EFI_TIME ToEfiTime(const timespec &utc) {
  tm parts{};
  gmtime_r(&utc.tv_sec, &parts);
  EFI_TIME time{};
  time.Year = UINT16(parts.tm_year + 1900);
  time.Month = UINT8(parts.tm_mon + 1);
  time.Day = UINT8(parts.tm_mday);
  time.Hour = UINT8(parts.tm_hour);
  time.Minute = UINT8(parts.tm_min);
  time.Second = UINT8(parts.tm_sec);
  time.Nanosecond = UINT32(utc.tv_nsec);
  time.TimeZone = 0;
  return time;
}

timespec ToTimespec(const EFI_TIME &time) {
  tm parts{};
  parts.tm_year = time.Year - 1900;
  parts.tm_mon = time.Month - 1;
  parts.tm_mday = time.Day;
  parts.tm_hour = time.Hour;
  parts.tm_min = time.Minute;
  parts.tm_sec = time.Second;
  time_t seconds = timegm(&parts);
  if (time.TimeZone != EFI_UNSPECIFIED_TIMEZONE) {
    seconds += time_t(time.TimeZone) * 60;
  }
  return timespec{seconds, long(time.Nanosecond)};
}

}  // namespace hostfw::storage
