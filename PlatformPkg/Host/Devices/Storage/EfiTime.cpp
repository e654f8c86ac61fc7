#include "Devices/Storage/EfiTime.h"

#include <cstring>

#include <Fat/FatTime.h>

namespace hostfw::storage {

bool ValidEfiTime(const EFI_TIME &time) {
  return FatCore::ValidTime(time);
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
