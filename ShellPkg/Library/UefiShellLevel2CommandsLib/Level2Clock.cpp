/*
 * Reads and sets the firmware clock and handles the number fields and time zones that go with it.
 * A caller such as date checks its text with Level2CheckNumberField, takes the fields out with
 * Level2NumberField, puts them into a time read by Level2ReadClock and hands that to
 * Level2WriteClock. Level2ClockSetResult then turns the outcome into the command's status.
 */
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Level2Clock.h"

// Zones count minutes west of UTC, so 480 goes with STR_TIMEZONE_M8 and -330 with
// STR_TIMEZONE_P530.
constinit CONST LEVEL2_TIME_ZONE mTimeZoneTable[] = {
    {720, STR_TIMEZONE_M12},   {660, STR_TIMEZONE_M11},   {600, STR_TIMEZONE_M10},
    {540, STR_TIMEZONE_M9},    {480, STR_TIMEZONE_M8},    {420, STR_TIMEZONE_M7},
    {360, STR_TIMEZONE_M6},    {300, STR_TIMEZONE_M5},    {270, STR_TIMEZONE_M430},
    {240, STR_TIMEZONE_M4},    {210, STR_TIMEZONE_M330},  {180, STR_TIMEZONE_M3},
    {120, STR_TIMEZONE_M2},    {60, STR_TIMEZONE_M1},     {0, STR_TIMEZONE_0},
    {-60, STR_TIMEZONE_P1},    {-120, STR_TIMEZONE_P2},   {-180, STR_TIMEZONE_P3},
    {-210, STR_TIMEZONE_P330}, {-240, STR_TIMEZONE_P4},   {-270, STR_TIMEZONE_P430},
    {-300, STR_TIMEZONE_P5},   {-330, STR_TIMEZONE_P530}, {-345, STR_TIMEZONE_P545},
    {-360, STR_TIMEZONE_P6},   {-390, STR_TIMEZONE_P630}, {-420, STR_TIMEZONE_P7},
    {-480, STR_TIMEZONE_P8},   {-540, STR_TIMEZONE_P9},   {-570, STR_TIMEZONE_P930},
    {-600, STR_TIMEZONE_P10},  {-660, STR_TIMEZONE_P11},  {-720, STR_TIMEZONE_P12},
    {-780, STR_TIMEZONE_P13},  {-840, STR_TIMEZONE_P14},  {EFI_UNSPECIFIED_TIMEZONE, STR_TIMEZONE_LOCAL},
};
constinit CONST UINTN mTimeZoneCount = sizeof(mTimeZoneTable) / sizeof(mTimeZoneTable[0]);

BOOLEAN Level2ReadClock(IN CONST CHAR16 *Command, OUT EFI_TIME *Now) {
  const EFI_STATUS Status = gRT->GetTime(Now, nullptr);
  if (EFI_ERROR(Status)) {
    Level2Print(STR_GEN_UEFI_FUNC_WARN, Command, u"gRT->GetTime", Status);
    return FALSE;
  }
  return TRUE;
}

EFI_STATUS Level2WriteClock(IN CONST CHAR16 *Command, IN EFI_TIME *Time) {
  EFI_STATUS Status = gRT->SetTime(Time);
  EFI_TIME Kept{};
  // SetTime can succeed and still drop the zone, which only a read-back shows; if that read fails,
  // the set counts as done.
  if (!EFI_ERROR(Status) && !EFI_ERROR(gRT->GetTime(&Kept, nullptr)) && Kept.TimeZone != Time->TimeZone) {
    Status = EFI_UNSUPPORTED;
  }
  if (EFI_ERROR(Status) && Status != EFI_INVALID_PARAMETER) {
    Level2Print(STR_GEN_UEFI_FUNC_WARN, Command, u"gRT->SetTime", Status);
  }
  return Status;
}

SHELL_STATUS Level2ClockSetResult(IN CONST CHAR16 *Command, IN CONST CHAR16 *Text, IN EFI_STATUS Status) {
  if (Status == EFI_INVALID_PARAMETER) {
    Level2Print(STR_GEN_PARAM_INV, Command, Text);
  }
  // Clearing the top bit leaves the plain error number: EFI_INVALID_PARAMETER becomes 2,
  // EFI_SUCCESS stays 0.
  return SHELL_STATUS(Status & ~MAX_BIT);
}

BOOLEAN Level2IsLocalZoneText(IN CONST CHAR16 *Text) {
  return gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(Text), const_cast<CHAR16 *>(u"_local")) == 0;
}

BOOLEAN Level2CheckNumberField(IN CONST CHAR16 *Text, IN CHAR16 Separator, IN UINTN MinSeparators,
                               IN UINTN MaxSeparators, IN BOOLEAN AllowLeadingMinus) {
  if (AllowLeadingMinus && *Text == u'-') {
    Text++;
  }
  // Refuses empty text and a leading separator, so only later fields can be empty: 3/4/ passes for
  // a date.
  if (*Text < u'0' || *Text > u'9') {
    return FALSE;
  }
  UINTN Separators = 0;
  for (; *Text != u'\0'; Text++) {
    if (*Text == Separator) {
      if (++Separators > MaxSeparators) {
        return FALSE;
      }
    } else if (*Text < u'0' || *Text > u'9') {
      return FALSE;
    }
  }
  return Separators >= MinSeparators;
}

UINTN Level2NumberField(IN CONST CHAR16 *Text, IN CHAR16 Separator, IN UINTN Index, IN UINTN Unset) {
  // Stops just past the Index-th separator: in 3/4/24, Index 2 ends on the first digit of 24. A
  // leading '-' is not skipped and would make field 0 read as 0, so the caller steps over it
  // first.
  for (; Index > 0 && *Text != u'\0'; Text++) {
    Index -= *Text == Separator ? 1 : 0;
  }
  if (Index > 0 || *Text == u'\0' || *Text == Separator) {
    return Unset;
  }
  // Digits only, so the value is decimal; one too long for any field saturates instead of wrapping.
  UINTN Value = 0;
  // With Unset 0xFF, 2567 goes 2, 25, 256, then stays there, and 0xFF is returned.
  for (; *Text >= u'0' && *Text <= u'9'; Text++) {
    Value = Value > Unset ? Value : Value * 10 + UINTN(*Text - u'0');
  }
  return Value > Unset ? Unset : Value;
}

LEVEL2_ZONE_TEXT Level2ZoneText(IN INT16 Zone) {
  // Taking the magnitude first keeps both parts non-negative: -330 gives "+", 5 and 30.
  const INT32 Minutes = Zone < 0 ? -INT32(Zone) : INT32(Zone);
  return {Zone > 0 ? u"-" : u"+", Minutes / 60, Minutes % 60};
}
