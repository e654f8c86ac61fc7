#include "Devices/Storage/Fat/FatTime.h"

#include <ctime>

#include "Devices/Storage/EfiTime.h"

namespace hostfw::storage::fat {

EFI_TIME FromFatTime(uint32_t date, uint32_t time, uint32_t tenths) {
  EFI_TIME stamp{};
  stamp.Year = UINT16(1980 + (date >> 9));
  stamp.Month = UINT8((date >> 5) & 0x0F);
  stamp.Day = UINT8(date & 0x1F);
  stamp.Hour = UINT8(time >> 11);
  stamp.Minute = UINT8((time >> 5) & 0x3F);
  stamp.Second = UINT8((time & 0x1F) * 2 + (tenths >= 100 ? 1 : 0));
  stamp.TimeZone = 0;
  if (!ValidEfiTime(stamp)) {
    stamp = EFI_TIME{1980, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};  // a zero or damaged stamp
  }
  return stamp;
}

void ToFatTime(const EFI_TIME &stamp, uint32_t &date, uint32_t &time, uint32_t &tenths) {
  EFI_TIME utc = ToEfiTime(ToTimespec(stamp));
  unsigned year = utc.Year < 1980 ? 1980 : utc.Year > 2107 ? 2107 : utc.Year;
  date = ((year - 1980) << 9) | (uint32_t(utc.Month) << 5) | utc.Day;
  time = (uint32_t(utc.Hour) << 11) | (uint32_t(utc.Minute) << 5) | (utc.Second / 2);
  tenths = (utc.Second % 2) * 100 + utc.Nanosecond / 10000000;
}

EFI_TIME NowUtc() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return ToEfiTime(now);
}

}  // namespace hostfw::storage::fat
