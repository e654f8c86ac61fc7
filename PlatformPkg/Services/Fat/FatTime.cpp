/*
 * Converts time stamps between EFI_TIME and the packed FAT fields. Reading unpacks the bits and
 * lets ValidTime decide whether the result is a real date. Writing turns the stamp into a count of
 * minutes, shifts it by its zone, and turns the days back into a calendar date with CivilDate, so
 * that a shift can cross a day, month or year.
 */
#include "Fat/FatTime.h"

namespace FatCore {

namespace {

bool LeapYear(UINT32 year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

UINT32 DaysInMonth(UINT32 year, UINT32 month) {
  static constexpr UINT8 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12 to index the array; ValidTime tests it earlier in the same && chain.
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 0000-03-01 in the proleptic Gregorian calendar, and back: whole 400-year eras, then the day
// within its era with March first, so that the leap day ends the year.
INT64 DayNumber(INT64 year, UINT32 month, UINT32 day) {
  year -= month <= 2 ? 1 : 0;
  INT64 era = year / 400;
  INT64 yearOfEra = year - era * 400;
  // The term (153 * m + 2) / 5 gives the days before month m counted from March: 0 for March, 31
  // for April, 61 for May.
  INT64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
}

void CivilDate(INT64 days, INT64 &year, UINT32 &month, UINT32 &day) {
  INT64 era = days / 146097;
  INT64 dayOfEra = days - era * 146097;
  // The divisions take out the leap days so that 365 divides evenly. On an era's last day, 146096
  // - 100 + 4 - 1 = 145999, which gives year 399 and not 400.
  INT64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  INT64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  INT64 shifted = (5 * dayOfYear + 2) / 153;
  day = UINT32(dayOfYear - (153 * shifted + 2) / 5 + 1);
  month = UINT32(shifted < 10 ? shifted + 3 : shifted - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

bool ValidTime(const EFI_TIME &time) {
  bool zoneOk = time.TimeZone == EFI_UNSPECIFIED_TIMEZONE || (time.TimeZone >= -1440 && time.TimeZone <= 1440);
  return time.Year >= 1900 && time.Year <= 9999 && time.Month >= 1 && time.Month <= 12 && time.Day >= 1 &&
         time.Day <= DaysInMonth(time.Year, time.Month) && time.Hour < 24 && time.Minute < 60 && time.Second < 60 &&
         time.Nanosecond < 1000000000 && zoneOk && (time.Daylight & ~0x03) == 0;
}

EFI_TIME FromFatTime(UINT32 date, UINT32 time, UINT32 tenths) {
  EFI_TIME stamp{};
  stamp.Year = UINT16(1980 + (date >> 9));
  stamp.Month = UINT8((date >> 5) & 0x0F);
  stamp.Day = UINT8(date & 0x1F);
  stamp.Hour = UINT8(time >> 11);
  stamp.Minute = UINT8((time >> 5) & 0x3F);
  // A count of 100 or more in tenths supplies the odd second; the remaining hundredths are
  // dropped.
  stamp.Second = UINT8((time & 0x1F) * 2 + (tenths >= 100 ? 1 : 0));
  stamp.TimeZone = 0;
  if (!ValidTime(stamp)) {
    stamp = EFI_TIME{1980, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  }
  return stamp;
}

void ToFatTime(const EFI_TIME &stamp, UINT32 &date, UINT32 &time, UINT32 &tenths) {
  INT64 minutes = (DayNumber(stamp.Year, stamp.Month, stamp.Day) * 24 + stamp.Hour) * 60 + stamp.Minute;
  if (stamp.TimeZone != EFI_UNSPECIFIED_TIMEZONE) {
    // 23:30 with a TimeZone of 60 becomes 00:30 UTC on the next day.
    minutes += stamp.TimeZone;
  }
  INT64 days = minutes / 1440;
  UINT32 ofDay = UINT32(minutes - days * 1440);
  INT64 year = 0;
  UINT32 month = 0;
  UINT32 day = 0;
  CivilDate(days, year, month, day);
  UINT32 hour = ofDay / 60;
  UINT32 minute = ofDay % 60;
  UINT32 second = stamp.Second;
  UINT32 hundredths = stamp.Nanosecond / 10000000;
  // The clamp follows the zone shift, which can itself leave the range: 00:30 on 1 January 1980
  // with zone -60 falls in 1979.
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0, hundredths = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 59, hundredths = 99;
  }
  date = (UINT32(year - 1980) << 9) | (month << 5) | day;
  // Second 37 with 250 milliseconds is stored as 18 here and as 125 in tenths.
  time = (hour << 11) | (minute << 5) | (second / 2);
  tenths = (second % 2) * 100 + hundredths;
}

}  // namespace FatCore
