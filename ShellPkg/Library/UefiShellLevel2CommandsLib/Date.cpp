#include <Library/UefiRuntimeServicesTableLib.h>

#include "Level2Clock.h"

namespace {

constexpr CONST CHAR16 *kDate = u"date";

constexpr SHELL_FLAG_ITEM kDateFlags[] = {{u"-sfo", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

SHELL_STATUS ShowDate(IN BOOLEAN Sfo) {
  EFI_TIME Now{};
  if (!Level2ReadClock(kDate, &Now)) {
    return SHELL_DEVICE_ERROR;
  }
  if (Sfo) {
    Level2Print(STR_GEN_SFO_HEADER, kDate);
    Level2Print(STR_DATE_SFO_FORMAT, UINT32(Now.Day), UINT32(Now.Month), UINT32(Now.Year));
  } else {
    Level2Print(STR_DATE_FORMAT, UINT32(Now.Month), UINT32(Now.Day), UINT32(Now.Year));
  }
  return SHELL_SUCCESS;
}

// mm/dd/yy or mm/dd/yyyy; a two-digit year is 19xx for 98 and 99 and 20xx otherwise. The firmware judges the
// date, so a field left empty or too large goes in unset and is refused there.
EFI_STATUS SetDate(IN CONST CHAR16 *Text) {
  EFI_TIME Now{};
  if (!Level2CheckNumberField(Text, u'/', 2, 2, FALSE)) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Level2ReadClock(kDate, &Now)) {
    return EFI_DEVICE_ERROR;
  }
  Now.Month = UINT8(Level2NumberField(Text, u'/', 0, 0xFF));
  Now.Day = UINT8(Level2NumberField(Text, u'/', 1, 0xFF));
  Now.Year = UINT16(Level2NumberField(Text, u'/', 2, 0xFFFF));
  if (Now.Year < 100) {
    Now.Year = UINT16(Now.Year + (Now.Year >= 98 ? 1900 : 2000));
  }
  return Level2WriteClock(kDate, &Now);
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunDate(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(kDate, kDateFlags, [](SHELL_ARG_PACKAGE *Package) {
    if (ShellArgsGetPositional(Package, 2) != nullptr) {
      Level2Print(STR_GEN_TOO_MANY, kDate);
      return SHELL_INVALID_PARAMETER;
    }
    CONST CHAR16 *Text = ShellArgsGetPositional(Package, 1);
    if (Text == nullptr) {
      return ShowDate(ShellArgsHasFlag(Package, u"-sfo"));
    }
    return Level2ClockSetResult(kDate, Text, SetDate(Text));
  });
}
