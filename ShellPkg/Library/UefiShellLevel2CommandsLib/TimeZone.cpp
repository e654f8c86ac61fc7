/*
 * Shows the clock's time zone, lists the known zones or sets a new one, as RunTimeZone decides
 * from the flags. The shared mTimeZoneTable is printed for -l, limits what -s accepts and gives
 * the text that -f shows. Zones are kept the way the clock keeps them, in minutes west of UTC, so
 * zones to the east are negative.
 */
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Level2Clock.h"

namespace {

constexpr CONST CHAR16 *kTimeZone = u"timezone";

constexpr SHELL_FLAG_ITEM kTimeZoneFlags[] = {
    {u"-l", ShellFlagPlain}, {u"-f", ShellFlagPlain}, {u"-s", ShellFlagTimeValue}, {nullptr, ShellFlagPlain}};

CONST LEVEL2_TIME_ZONE *FindZone(IN INT16 Zone) {
  for (UINTN Index = 0; Index < mTimeZoneCount; Index++) {
    if (mTimeZoneTable[Index].Zone == Zone) {
      return &mTimeZoneTable[Index];
    }
  }
  return nullptr;
}

// hh:mm east of UTC, or -hh:mm west, as one of the table's zones; _local for none.
BOOLEAN ReadZone(IN CONST CHAR16 *Text, OUT INT16 *Zone) {
  if (Level2IsLocalZoneText(Text)) {
    *Zone = EFI_UNSPECIFIED_TIMEZONE;
    return TRUE;
  }
  if (!Level2CheckNumberField(Text, u':', 1, 1, TRUE)) {
    return FALSE;
  }
  const BOOLEAN West = *Text == u'-';
  CONST CHAR16 *Digits = West ? Text + 1 : Text;
  // Too large a part saturates, and no zone of the table is that far out.
  const INT32 Hours = INT32(Level2NumberField(Digits, u':', 0, 0xFFFF));
  const INT32 Minutes = INT32(Level2NumberField(Digits, u':', 1, 0xFFFF));
  // The hours set the sign and the minutes push further the same way: 05:30 gives -300 and then
  // -330, while -03:30 gives 180 and then 210.
  const INT32 Whole = West ? Hours * 60 : -Hours * 60;
  const INT32 Value = Whole >= 0 ? Whole + Minutes : Whole - Minutes;
  // The range is tested before the cast to INT16, as 1092:16 comes to -65536 and would wrap to 0,
  // which is UTC. A value in range must still be in the table.
  if (Value < -1440 || Value > 1440 || FindZone(INT16(Value)) == nullptr) {
    return FALSE;
  }
  *Zone = INT16(Value);
  return TRUE;
}

EFI_STATUS SetZone(IN CONST CHAR16 *Text) {
  INT16 Zone = 0;
  EFI_TIME Now{};
  if (!ReadZone(Text, &Zone)) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Level2ReadClock(kTimeZone, &Now)) {
    return EFI_DEVICE_ERROR;
  }
  // The zone is the one field changed; hour and minute are handed back as read, without being
  // shifted to the new zone.
  Now.TimeZone = Zone;
  return Level2WriteClock(kTimeZone, &Now);
}

SHELL_STATUS ShowZone(IN BOOLEAN Full) {
  EFI_TIME Now{};
  if (!Level2ReadClock(kTimeZone, &Now)) {
    return SHELL_DEVICE_ERROR;
  }
  CONST LEVEL2_TIME_ZONE *Known = FindZone(Now.TimeZone);
  // With -f, a zone found in the table is shown by its text; one that is neither there nor local
  // gets its offset and a further line.
  if (Full && Known != nullptr) {
    Level2Print(Known->TextId);
  } else if (Now.TimeZone == EFI_UNSPECIFIED_TIMEZONE) {
    Level2Print(STR_TIMEZONE_LOCAL_ONLY);
  } else {
    const LEVEL2_ZONE_TEXT Zone = Level2ZoneText(Now.TimeZone);
    Level2Print(STR_TIMEZONE_SIMPLE, Zone.Sign, Zone.Hours, Zone.Minutes);
    if (Full) {
      Level2Print(STR_TIMEZONE_NI);
    }
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS RunTimeZone(IN SHELL_ARG_PACKAGE *Package) {
  if (ShellArgsGetPositional(Package, 1) != nullptr) {
    Level2Print(STR_GEN_TOO_MANY, kTimeZone);
    return SHELL_INVALID_PARAMETER;
  }
  const BOOLEAN Full = ShellArgsHasFlag(Package, u"-f");
  if (ShellArgsHasFlag(Package, u"-s")) {
    CONST CHAR16 *Text = ShellArgsGetValue(Package, u"-s");
    if (ShellArgsHasFlag(Package, u"-l") || Full) {
      Level2Print(STR_GEN_PARAM_INV, kTimeZone, u"-l or -f");
      return SHELL_INVALID_PARAMETER;
    }
    if (Text == nullptr) {
      Level2Print(STR_GEN_NO_VALUE, kTimeZone, u"-s");
      return SHELL_INVALID_PARAMETER;
    }
    return Level2ClockSetResult(kTimeZone, Text, SetZone(Text));
  }
  if (ShellArgsHasFlag(Package, u"-l")) {
    for (UINTN Index = 0; Index < mTimeZoneCount; Index++) {
      Level2Print(mTimeZoneTable[Index].TextId);
    }
    return SHELL_SUCCESS;
  }
  return ShowZone(Full);
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunTimeZone(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(kTimeZone, kTimeZoneFlags, RunTimeZone, TRUE);
}
