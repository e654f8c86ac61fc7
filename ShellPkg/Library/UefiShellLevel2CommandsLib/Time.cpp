/*
 * Shows the firmware clock's time of day or sets its time, zone and daylight value. The command
 * reads the clock once before RunTime looks at the arguments; that reading is what gets shown, and
 * it supplies the zone and daylight value when their flags are absent. For a change, SetTime reads
 * the clock afresh, replaces the fields concerned and writes the whole record back, so the date is
 * carried over. Level2ClockSetResult turns the outcome into the command's status.
 */
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Level2Clock.h"

namespace {

constexpr CONST CHAR16 *kTime = u"time";

constexpr SHELL_FLAG_ITEM kTimeFlags[] = {{u"-d", ShellFlagValue}, {u"-tz", ShellFlagValue}, {nullptr, ShellFlagPlain}};

constexpr EFI_STRING_ID kDaylightLines[] = {STR_TIME_DST0, STR_TIME_DST1, STR_TIME_DST2, STR_TIME_DST3};

VOID ShowTime(IN CONST EFI_TIME &Now) {
  if (Now.TimeZone == EFI_UNSPECIFIED_TIMEZONE) {
    Level2Print(STR_TIME_FORMAT_LOCAL, UINT32(Now.Hour), UINT32(Now.Minute), UINT32(Now.Second));
  } else {
    const LEVEL2_ZONE_TEXT Zone = Level2ZoneText(Now.TimeZone);
    Level2Print(STR_TIME_FORMAT, UINT32(Now.Hour), UINT32(Now.Minute), UINT32(Now.Second), Zone.Sign, Zone.Hours,
                Zone.Minutes);
  }
}

VOID ShowDaylight(IN CONST EFI_TIME &Now) {
  ShowTime(Now);
  // The clock's value indexes the table directly, so a value of 4 or more is printed as a number
  // instead.
  if (Now.Daylight < sizeof(kDaylightLines) / sizeof(kDaylightLines[0])) {
    Level2Print(kDaylightLines[Now.Daylight]);
  } else {
    Level2Print(STR_TIME_DSTNA, kTime, u"gRT->GetTime", u"TheTime.Daylight", UINT32(Now.Daylight));
  }
}

// Minutes east of UTC, signed, or _local; stored the clock's way round, as minutes west. *Digits is the text
// after the sign, for the message.
BOOLEAN ReadZone(IN CONST CHAR16 *Text, OUT INT16 *Zone, OUT CONST CHAR16 **Digits) {
  *Digits = Text == nullptr ? u"" : Text;
  if (Text == nullptr) {
    return FALSE;
  }
  if (Level2IsLocalZoneText(Text)) {
    *Zone = EFI_UNSPECIFIED_TIMEZONE;
    return TRUE;
  }
  const BOOLEAN West = *Text == u'-';
  *Digits = West || *Text == u'+' ? Text + 1 : Text;
  // A lone sign has no digits and gets the largest number, which the range check below turns down.
  const UINTN Minutes = **Digits == u'\0' ? UINTN(-1) : ShellTextToUintn(*Digits);
  if (!West && Minutes == UINTN(EFI_UNSPECIFIED_TIMEZONE)) {
    *Zone = EFI_UNSPECIFIED_TIMEZONE;
    return TRUE;
  }
  // The limit is 24 hours either way. Text 60 is stored as -60, and -300 as 300.
  if (Minutes > 1440) {
    return FALSE;
  }
  *Zone = INT16(West ? INT16(Minutes) : -INT16(Minutes));
  return TRUE;
}

// 0, 1 or 3: not affected, affected, affected and adjusted.
BOOLEAN ReadDaylight(IN CONST CHAR16 *Text, OUT UINT8 *Daylight) {
  const UINTN Value = Text == nullptr || *Text == u'-' ? UINTN(-1) : ShellTextToUintn(Text);
  *Daylight = UINT8(Value);
  // The test is on the full number, since 256 cut to eight bits would pass as 0. A 2 is refused,
  // although ShowDaylight has a line for it.
  return Value == 0 || Value == 1 || Value == 3;
}

// hh:mm[:ss], the seconds 0 when absent; the firmware judges the ranges.
EFI_STATUS SetTime(IN CONST CHAR16 *Text OPTIONAL, IN INT16 Zone, IN UINT8 Daylight) {
  EFI_TIME Now{};
  // The search for the seconds steps past the first colon, so the shape must be checked first.
  if (Text != nullptr && !Level2CheckNumberField(Text, u':', 1, 2, FALSE)) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Level2ReadClock(kTime, &Now)) {
    return EFI_DEVICE_ERROR;
  }
  if (Text != nullptr) {
    // A part above 255 is held at 255, so 300 reaches the firmware as 255 and not as 44, which a
    // bare cast would make of it.
    Now.Hour = UINT8(Level2NumberField(Text, u':', 0, 0xFF));
    Now.Minute = UINT8(Level2NumberField(Text, u':', 1, 0xFF));
    const BOOLEAN HasSeconds = StrStr(StrStr(Text, u":") + 1, u":") != nullptr;
    Now.Second = HasSeconds ? UINT8(Level2NumberField(Text, u':', 2, 0xFF)) : 0;
  }
  Now.TimeZone = Zone;
  Now.Daylight = Daylight;
  return Level2WriteClock(kTime, &Now);
}

SHELL_STATUS RunTime(IN SHELL_ARG_PACKAGE *Package, IN CONST EFI_TIME &Now) {
  if (ShellArgsGetPositional(Package, 2) != nullptr) {
    Level2Print(STR_GEN_TOO_MANY, kTime);
    return SHELL_INVALID_PARAMETER;
  }
  CONST CHAR16 *Text = ShellArgsGetPositional(Package, 1);
  const BOOLEAN HasDaylight = ShellArgsHasFlag(Package, u"-d");
  const BOOLEAN HasZone = ShellArgsHasFlag(Package, u"-tz");
  CONST CHAR16 *DaylightText = ShellArgsGetValue(Package, u"-d");
  // A bare -d asks for the daylight value, and a time or -tz given with it has no effect.
  if (HasDaylight && DaylightText == nullptr) {
    ShowDaylight(Now);
    return SHELL_SUCCESS;
  }
  if (Text == nullptr && !HasDaylight && !HasZone) {
    ShowTime(Now);
    Level2Print(STR_GEN_CRLF);
    return SHELL_SUCCESS;
  }
  // A bad zone does not end the run at once, so a bad daylight value is reported along with it.
  SHELL_STATUS Status = SHELL_SUCCESS;
  INT16 Zone = Now.TimeZone;
  CONST CHAR16 *ZoneDigits = nullptr;
  if (HasZone && !ReadZone(ShellArgsGetValue(Package, u"-tz"), &Zone, &ZoneDigits)) {
    Level2Print(STR_GEN_BAD_VALUE, kTime, ZoneDigits, u"-tz");
    Status = SHELL_INVALID_PARAMETER;
  }
  UINT8 Daylight = Now.Daylight;
  if (HasDaylight && !ReadDaylight(DaylightText, &Daylight)) {
    Level2Print(STR_GEN_BAD_VALUE, kTime, DaylightText, u"-d");
    Status = SHELL_INVALID_PARAMETER;
  }
  if (Status == SHELL_SUCCESS) {
    Status = Level2ClockSetResult(kTime, Text != nullptr ? Text : u"", SetTime(Text, Zone, Daylight));
  }
  return Status;
}

}  // namespace

// Negative zones follow -tz as its value.
SHELL_STATUS EFIAPI ShellCommandRunTime(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(
      kTime, kTimeFlags,
      [](SHELL_ARG_PACKAGE *Package) {
        EFI_TIME Now{};
        return Level2ReadClock(kTime, &Now) ? RunTime(Package, Now) : SHELL_DEVICE_ERROR;
      },
      TRUE);
}
