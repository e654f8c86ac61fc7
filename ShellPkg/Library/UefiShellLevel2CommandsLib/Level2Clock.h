// What date, time and timezone share: reading the firmware clock, checking number fields and printing zones.
#pragma once

#include "Level2Commands.h"

// Reads the clock into Now; a failure is reported as Command's and answers FALSE.
BOOLEAN Level2ReadClock(IN CONST CHAR16 *Command, OUT EFI_TIME *Now);
// Sets the clock. The firmware judges the values: its refusal of them is EFI_INVALID_PARAMETER, which the caller
// reports with its own message. Any other failure, such as a firmware that cannot set its clock or does not keep
// the time zone it was given (read back as EFI_UNSUPPORTED), is reported here as what the firmware answered.
EFI_STATUS Level2WriteClock(IN CONST CHAR16 *Command, IN EFI_TIME *Time);
// What a command returns for the result of setting the clock from Text, with the invalid-value message when due.
SHELL_STATUS Level2ClockSetResult(IN CONST CHAR16 *Command, IN CONST CHAR16 *Text, IN EFI_STATUS Status);

// "_local", in any case: the zone left unspecified.
BOOLEAN Level2IsLocalZoneText(IN CONST CHAR16 *Text);

// Digits with separators between: AllowLeadingMinus skips one leading '-', the next character must be a digit,
// and the text must hold between MinSeparators and MaxSeparators of Separator and nothing but digits besides.
BOOLEAN Level2CheckNumberField(IN CONST CHAR16 *Text, IN CHAR16 Separator, IN UINTN MinSeparators,
                               IN UINTN MaxSeparators, IN BOOLEAN AllowLeadingMinus);

// The Index-th field of a text Level2CheckNumberField accepted: Unset when the field is empty, absent or larger
// than Unset, which the clock refuses for every field it is used for.
UINTN Level2NumberField(IN CONST CHAR16 *Text, IN CHAR16 Separator, IN UINTN Index, IN UINTN Unset);

// A zone in minutes west of UTC as the "UTC%1s%02d:%02d" forms show it: "-" west of UTC, "+" otherwise.
struct LEVEL2_ZONE_TEXT {
  CONST CHAR16 *Sign;
  INT32 Hours;
  INT32 Minutes;
};
LEVEL2_ZONE_TEXT Level2ZoneText(IN INT16 Zone);

// The zones timezone knows, in listing order, each with its line of text.
struct LEVEL2_TIME_ZONE {
  INT16 Zone;
  EFI_STRING_ID TextId;
};
extern CONST LEVEL2_TIME_ZONE mTimeZoneTable[];
extern CONST UINTN mTimeZoneCount;
