// The man pages of the file and environment commands, as their help strings hold them.
#pragma once

#include <Uefi.h>

// Adjacent literals join into one string, so each line brings its own \r\n and no comma may stand
// between them. The .TH line holds the command name and its quoted title, and each .SH line opens
// a named section that runs to the next one. Section names are markup that help output is selected
// by, so their spelling matters. Backslashes are doubled for the compiler: the example path is
// shown as fs0:\efi\diag.
inline constexpr CONST CHAR16 kHelpSet[] =
    u".TH set 0 \"Displays or modifies UEFI Shell environment variables.\"\r\n"
    u".SH NAME\r\n"
    u"Displays or modifies UEFI Shell environment variables.\r\n"
    u".SH SYNOPSIS\r\n"
    u"SET [-v] [sname [value]]\r\n"
    u"SET [-d sname]\r\n"
    u".SH OPTIONS\r\n"
    u"  -d    - Deletes the environment variable.\r\n"
    u"  -v    - Makes the variable volatile: it is gone after the next boot.\r\n"
    u"  sname - The name of the environment variable.\r\n"
    u"  value - The new value of the environment variable.\r\n"
    u".SH DESCRIPTION\r\n"
    u"NOTES:\r\n"
    u"  1. Without arguments, every environment variable is listed with its value.\r\n"
    u"  2. With a name alone, that variable is shown.\r\n"
    u"  3. Variables are kept across a reset unless -v is given.\r\n"
    u"  4. Some variables belong to the shell and cannot be changed.\r\n"
    u".SH EXAMPLES\r\n"
    u"EXAMPLES:\r\n"
    u"  * To set a variable that is kept:\r\n"
    u"    Shell> set DiagnosticPath fs0:\\efi\\diag\r\n"
    u"  * To delete it again:\r\n"
    u"    Shell> set -d DiagnosticPath\r\n"
    u".SH RETURNVALUES\r\n"
    u"RETURN VALUES:\r\n"
    u"  SHELL_SUCCESS             The variables were shown or changed.\r\n"
    u"  SHELL_INVALID_PARAMETER   An argument was missing or not allowed.\r\n"
    u"  SHELL_DEVICE_ERROR        The variable could not be changed.\r\n";

// The path is in brackets because it may be left out, which is the displaying half of the title.
// The section heading and its text share one literal here, so the \r\n between them is what keeps
// .SH on a line of its own.
inline constexpr CONST CHAR16 kHelpCd[] =
    u".TH cd 0 \"Displays or changes the current directory.\"\r\n"
    u".SH NAME\r\nDisplays or changes the current directory.\r\n"
    u".SH SYNOPSIS\r\ncd [path]\r\n";

// The synopsis has three forms, one per line: deleting a name, listing with filters, and defining
// a name for a handle or mapping. The nested brackets after -t mean that further types follow the
// first, separated by commas without blanks.
inline constexpr CONST CHAR16 kHelpMap[] =
    u".TH map 0 \"Displays or defines file system mappings\"\r\n"
    u".SH NAME\r\nDisplays or defines file system mappings\r\n"
    u".SH SYNOPSIS\r\nmap [-d sname]\r\nmap [[-r][-v][-c][-f][-u][-t type[,type...]]] [sname]\r\n"
    u"map [sname handle | mapping]\r\n";

// At least one directory is required, and the bracketed repeat shows that more may follow in the
// same call.
inline constexpr CONST CHAR16 kHelpMkdir[] =
    u".TH mkdir 0 \"Creates directories.\"\r\n"
    u".SH NAME\r\nCreates directories.\r\n"
    u".SH SYNOPSIS\r\nmkdir dir [dir...]\r\n";

// The letters follow -a without a blank, as in -ahs, which agrees with ls declaring -a as a
// prefixed flag. A bare -a is allowed too and lifts the default hiding of hidden and system
// entries.
inline constexpr CONST CHAR16 kHelpLs[] =
    u".TH ls 0 \"Lists the contents of a directory or file information.\"\r\n"
    u".SH NAME\r\nLists the contents of a directory or file information.\r\n"
    u".SH SYNOPSIS\r\nls [-r] [-a[attribs]] [-sfo] [file]\r\n";

// Setting a label and deleting it stand on separate lines because they are alternatives; the file
// system is optional in both.
inline constexpr CONST CHAR16 kHelpVol[] =
    u".TH vol 0 \"Displays or modifies information about a disk volume.\"\r\n"
    u".SH NAME\r\nDisplays or modifies information about a disk volume.\r\n"
    u".SH SYNOPSIS\r\nvol [fs] [-n label]\r\nvol [fs] [-d]\r\n";

// Each attribute letter is offered as a plus or minus pair, where the bar means that one of the
// two is chosen per letter.
inline constexpr CONST CHAR16 kHelpAttrib[] =
    u".TH attrib 0 \"Displays or modifies the attributes of files or directories.\"\r\n"
    u".SH NAME\r\nDisplays or modifies the attributes of files or directories.\r\n"
    u".SH SYNOPSIS\r\nattrib [+a|-a] [+s|-s] [+h|-h] [+r|-r] [file...] [directory...]\r\n";

// Only the destination is optional after the first source, so a call with one value names a source
// and no destination.
inline constexpr CONST CHAR16 kHelpCp[] =
    u".TH cp 0 \"Copies files or directories.\"\r\n"
    u".SH NAME\r\nCopies files or directories.\r\n"
    u".SH SYNOPSIS\r\ncp [-r] [-q] src [src...] [dst]\r\n";

// Uses the same order as cp: sources first, and a destination that may be left out.
inline constexpr CONST CHAR16 kHelpMv[] =
    u".TH mv 0 \"Moves files.\"\r\n"
    u".SH NAME\r\nMoves files.\r\n"
    u".SH SYNOPSIS\r\nmv src [src...] [dst]\r\n";

// The two forms differ only in the leading file name; table name and column are required in both.
inline constexpr CONST CHAR16 kHelpParse[] =
    u".TH parse 0 \"Parses standard format output files.\"\r\n"
    u".SH NAME\r\nParses standard format output files.\r\n"
    u".SH SYNOPSIS\r\nparse filename tablename column [-i instance] [-s instance]\r\n"
    u"parse tablename column [-i instance] [-s instance]\r\n";

inline constexpr CONST CHAR16 kHelpRm[] =
    u".TH rm 0 \"Deletes one or more files or directories.\"\r\n"
    u".SH NAME\r\nDeletes one or more files or directories.\r\n"
    u".SH SYNOPSIS\r\nrm [-q] file/directory [file/directory ...]\r\n";

// The -nc flag skips the connecting of controllers that otherwise follows each driver that starts.
// Several files may be given, and a failure of one does not stop the rest.
inline constexpr CONST CHAR16 kHelpLoad[] =
    u".TH load 0 \"Loads a UEFI driver into memory.\"\r\n"
    u".SH NAME\r\nLoads a UEFI driver into memory.\r\n"
    u".SH SYNOPSIS\r\nload [-nc] file [file...]\r\n";

// The three synopsis lines are alternatives, each with its own optional reason string. A call
// without a flag gives the same reset as -c, so a cold reset is the default.
inline constexpr CONST CHAR16 kHelpReset[] =
    u".TH reset 0 \"Reset the system.\"\r\n"
    u".SH NAME\r\nResets the system.\r\n"
    u".SH SYNOPSIS\r\nreset [-w [string]]\r\nreset [-s [string]]\r\nreset [-c [string]]\r\n"
    u".SH OPTIONS\r\n"
    u"  -w     - Performs a warm reset.\r\n"
    u"  -s     - Shuts the system down.\r\n"
    u"  -c     - Performs a cold reset (also without a flag).\r\n"
    u"  -fwui  - Asks the firmware to start its setup at the next boot, where it offers that.\r\n"
    u"  string - The reason handed to the firmware with the reset.\r\n";

// The two-digit rule splits at 98: 98 is read as 1998, while 97 means 2097 and 05 means 2005. A
// four-digit year avoids the rule.
inline constexpr CONST CHAR16 kHelpDate[] =
    u".TH date 0 \"Displays and sets the current date for the system.\"\r\n"
    u".SH NAME\r\nDisplays and sets the current date for the system.\r\n"
    u".SH SYNOPSIS\r\ndate [mm/dd/[yy]yy] [-sfo]\r\n"
    u".SH OPTIONS\r\n"
    u"  -sfo       - Shows the date in standard format.\r\n"
    u"  mm/dd/yyyy - The date to set; a two-digit year is 1998 or 1999 for 98 and 99, 20yy otherwise.\r\n";

// The zone is a count of minutes, so 5 hours 30 minutes is 330. The value 2047 lies outside the
// range of -1440 to 1440 on purpose: it is EFI_UNSPECIFIED_TIMEZONE, the same as _local.
inline constexpr CONST CHAR16 kHelpTime[] =
    u".TH time 0 \"Displays or sets the time for the system.\"\r\n"
    u".SH NAME\r\nDisplays or sets the time for the system.\r\n"
    u".SH SYNOPSIS\r\ntime [hh:mm[:ss]] [-tz tz] [-d dl]\r\n"
    u".SH OPTIONS\r\n"
    u"  -tz      - The time zone in minutes east of UTC (-1440 to 1440), or _local or 2047 for none.\r\n"
    u"  -d       - Daylight saving: 0 not affected, 1 affected, 3 affected and adjusted; alone, shows it.\r\n"
    u"  hh:mm:ss - The time to set; the seconds are 0 when not given.\r\n";

// Here the zone is written in hours and minutes, so the 330 of the time command becomes 05:30.
inline constexpr CONST CHAR16 kHelpTimeZone[] =
    u".TH timezone 0 \"Displays or sets time zone information.\"\r\n"
    u".SH NAME\r\nDisplays or sets time zone information.\r\n"
    u".SH SYNOPSIS\r\ntimezone [-s hh:mm | -l] [-f]\r\n"
    u".SH OPTIONS\r\n"
    u"  -s - Sets the zone, as hh:mm east or -hh:mm west of UTC, or _local for none.\r\n"
    u"  -l - Lists the known zones.\r\n"
    u"  -f - Shows the zone with its places.\r\n";
