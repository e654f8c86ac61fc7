/*
 * Converts between EFI_TIME and timespec by way of the C library's tm. FromParts and ToParts only
 * move fields and shift their bases, while the public functions choose between UTC and local
 * rules. Nanoseconds bypass tm, which has no field for them.
 */
#include "Devices/Storage/EfiTime.h"

#include <cstring>

#include <Fat/FatTime.h>

namespace hostfw::storage {

bool ValidEfiTime(const EFI_TIME &time) {
  return FatCore::ValidTime(time);
}

bool IsZeroEfiTime(const EFI_TIME &time) {
  static constexpr EFI_TIME kZero{};
  // Compares the padding and Daylight bytes as well, so a stamp counts as zero only if the whole
  // structure is.
  return std::memcmp(&time, &kZero, sizeof time) == 0;
}

namespace {

// tm counts years from 1900 and months from 0.
EFI_TIME FromParts(const tm &parts, long nanoseconds, INT16 zone) {
  EFI_TIME time{};
  time.Year = UINT16(parts.tm_year + 1900);
  time.Month = UINT8(parts.tm_mon + 1);
  time.Day = UINT8(parts.tm_mday);
  time.Hour = UINT8(parts.tm_hour);
  time.Minute = UINT8(parts.tm_min);
  time.Second = UINT8(parts.tm_sec);
  time.Nanosecond = UINT32(nanoseconds);
  time.TimeZone = zone;
  return time;
}

tm ToParts(const EFI_TIME &time) {
  tm parts{};
  parts.tm_year = time.Year - 1900;
  parts.tm_mon = time.Month - 1;
  parts.tm_mday = time.Day;
  parts.tm_hour = time.Hour;
  parts.tm_min = time.Minute;
  parts.tm_sec = time.Second;
  parts.tm_isdst = -1;  // a local time says nothing of daylight saving: the zone rules decide
  return parts;
}

}  // namespace

EFI_TIME ToEfiTime(const timespec &utc) {
  tm parts{};
  gmtime_r(&utc.tv_sec, &parts);
  return FromParts(parts, utc.tv_nsec, 0);
}

EFI_TIME ToLocalEfiTime(const timespec &instant) {
  tm parts{};
  localtime_r(&instant.tv_sec, &parts);
  // The daylight saving in force is part of the offset, so Daylight stays 0 and TimeZone alone converts.
  return FromParts(parts, instant.tv_nsec, INT16(-parts.tm_gmtoff / 60));
}

timespec ToTimespec(const EFI_TIME &time) {
  tm parts = ToParts(time);
  if (time.TimeZone == EFI_UNSPECIFIED_TIMEZONE) {
    return timespec{mktime(&parts), long(time.Nanosecond)};
  }
  // Adding the zone turns local time into UTC: 14:00 with TimeZone -120 becomes 12:00.
  return timespec{timegm(&parts) + time_t(time.TimeZone) * 60, long(time.Nanosecond)};
}

}  // namespace hostfw::storage
