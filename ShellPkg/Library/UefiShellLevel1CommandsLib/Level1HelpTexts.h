// The man pages of the script-flow commands, as their help strings hold them.
#pragma once

#include <Uefi.h>

// Adjacent literals join into one string, so each line carries its own \r\n and only the last one
// ends with a semicolon. Lines beginning with .TH and .SH mark the title and the sections, and the
// text under a mark belongs to it up to the next one. Level1Strings.cpp puts this array in its
// table under STR_GET_HELP_EXIT.
inline constexpr CONST CHAR16 kHelpExit[] =
    u".TH exit 0 \"exits the script or shell\"\r\n"
    u".SH NAME\r\n"
    u"Exits the UEFI Shell or the current script.\r\n"
    u".SH SYNOPSIS\r\n"
    u"EXIT [/b] [exit-code]\r\n"
    u".SH OPTIONS\r\n"
    u"  /b        - Ends only the running script; the shell goes on.\r\n"
    u"  exit-code - The value returned to the caller, a number (hexadecimal with 0x).\r\n"
    u".SH DESCRIPTION\r\n"
    u"NOTES:\r\n"
    u"  1. Without /b the UEFI Shell ends and returns exit-code to the program that started it.\r\n"
    u"  2. With /b inside a script, only the script ends; exit-code becomes lasterror.\r\n"
    u"  3. Without exit-code the value returned is 0.\r\n"
    u".SH EXAMPLES\r\n"
    u"EXAMPLES:\r\n"
    u"  * To end the shell with the value 2:\r\n"
    u"    Shell> exit 2\r\n"
    u"  * To end only the running script:\r\n"
    u"    exit /b 0\r\n"
    u".SH RETURNVALUES\r\n"
    u"RETURN VALUES:\r\n"
    u"  SHELL_SUCCESS             The exit was requested.\r\n"
    u"  SHELL_INVALID_PARAMETER   exit-code was not a number.\r\n";

// The time is in microseconds, so the example's 1000000 is one second. The last two return values
// follow the code in Stall.cpp: a text that gives no number ends as SHELL_INVALID_PARAMETER, an
// error from the boot service as SHELL_DEVICE_ERROR.
inline constexpr CONST CHAR16 kHelpStall[] =
    u".TH stall 0 \"stall the operation\"\r\n"
    u".SH NAME\r\n"
    u"Stalls the operation for a specified number of microseconds.\r\n"
    u".SH SYNOPSIS\r\n"
    u"STALL time\r\n"
    u".SH OPTIONS\r\n"
    u"  time - The number of microseconds to wait.\r\n"
    u".SH DESCRIPTION\r\n"
    u"NOTES:\r\n"
    u"  1. The wait is made with the firmware's Stall() boot service.\r\n"
    u"  2. The time is a decimal number, or hexadecimal with 0x.\r\n"
    u".SH EXAMPLES\r\n"
    u"EXAMPLES:\r\n"
    u"  * To wait one second:\r\n"
    u"    Shell> stall 1000000\r\n"
    u".SH RETURNVALUES\r\n"
    u"RETURN VALUES:\r\n"
    u"  SHELL_SUCCESS             The time has passed.\r\n"
    u"  SHELL_INVALID_PARAMETER   The time was missing or not a number.\r\n"
    u"  SHELL_DEVICE_ERROR        The firmware could not wait.\r\n";
