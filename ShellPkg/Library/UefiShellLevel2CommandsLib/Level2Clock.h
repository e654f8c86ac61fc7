// What date, time and timezone share: reading the firmware clock, checking number fields and printing zones.
#pragma once

#include "Level2Commands.h"

// Reads the clock into Now; a failure is reported as Command's and answers FALSE.
BOOLEAN Level2ReadClock(IN CONST CHAR16 *Command, OUT EFI_TIME *Now);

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
