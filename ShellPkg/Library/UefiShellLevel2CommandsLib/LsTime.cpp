#include "Ls.h"

namespace {

constexpr UINT8 mLsMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

BOOLEAN IsLeapYear(UINTN Year) {
  return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

INTN MonthLength(UINTN Month, UINTN Year) {
  return Month == 2 && IsLeapYear(Year) ? 29 : mLsMonthLengths[Month - 1];
}

// Splits Value into a carry of whole Units (rounded down) and what is left (0..Units-1).
INTN Carry(INTN &Value, INTN Units) {
  INTN Whole = Value / Units;
  if (Value % Units < 0) {
    --Whole;
  }
  Value -= Whole * Units;
  return Whole;
}

}  // namespace

// The caller shifts only times with a month of 1..12 and zones within -1440..1440.
VOID LsShiftTimeToZone(IN OUT EFI_TIME *Time, IN INT16 LocalTimeZone) {
  if (Time->TimeZone == LocalTimeZone) {
    return;
  }
  INTN Minute = INTN(Time->Minute) + (INTN(Time->TimeZone) - INTN(LocalTimeZone));
  INTN Hour = INTN(Time->Hour) + Carry(Minute, 60);
  INTN Day = INTN(Time->Day) + Carry(Hour, 24);
  INTN Month = Time->Month;
  UINTN Year = Time->Year;
  if (Day > MonthLength(UINTN(Month), Year)) {
    Day -= MonthLength(UINTN(Month), Year);
    ++Month;
  } else if (Day < 1) {
    const INTN Previous = Month == 1 ? 12 : Month - 1;
    Day += MonthLength(UINTN(Previous), Month == 1 ? Year - 1 : Year);
    --Month;
  }
  if (Month == 13) {
    Month = 1;
    ++Year;
  } else if (Month == 0) {
    Month = 12;
    --Year;
  }
  Time->Minute = UINT8(Minute);
  Time->Hour = UINT8(Hour);
  Time->Day = UINT8(Day);
  Time->Month = UINT8(Month);
  Time->Year = UINT16(Year);
}
