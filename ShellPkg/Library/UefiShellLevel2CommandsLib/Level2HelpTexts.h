// The man pages of the file and environment commands, as their help strings hold them.
#pragma once

#include <Uefi.h>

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

inline constexpr CONST CHAR16 kHelpCd[] =
    u".TH cd 0 \"Displays or changes the current directory.\"\r\n"
    u".SH NAME\r\nDisplays or changes the current directory.\r\n"
    u".SH SYNOPSIS\r\ncd [path]\r\n";

inline constexpr CONST CHAR16 kHelpMap[] =
    u".TH map 0 \"Displays or defines file system mappings\"\r\n"
    u".SH NAME\r\nDisplays or defines file system mappings\r\n"
    u".SH SYNOPSIS\r\nmap [-d sname]\r\nmap [[-r][-v][-c][-f][-u][-t type[,type...]]] [sname]\r\n"
    u"map [sname handle | mapping]\r\n";

inline constexpr CONST CHAR16 kHelpMkdir[] =
    u".TH mkdir 0 \"Creates directories.\"\r\n"
    u".SH NAME\r\nCreates directories.\r\n"
    u".SH SYNOPSIS\r\nmkdir dir [dir...]\r\n";

inline constexpr CONST CHAR16 kHelpLs[] =
    u".TH ls 0 \"Lists the contents of a directory or file information.\"\r\n"
    u".SH NAME\r\nLists the contents of a directory or file information.\r\n"
    u".SH SYNOPSIS\r\nls [-r] [-a[attribs]] [-sfo] [file]\r\n";

inline constexpr CONST CHAR16 kHelpVol[] =
    u".TH vol 0 \"Displays or modifies information about a disk volume.\"\r\n"
    u".SH NAME\r\nDisplays or modifies information about a disk volume.\r\n"
    u".SH SYNOPSIS\r\nvol [fs] [-n label]\r\nvol [fs] [-d]\r\n";

inline constexpr CONST CHAR16 kHelpAttrib[] =
    u".TH attrib 0 \"Displays or modifies the attributes of files or directories.\"\r\n"
    u".SH NAME\r\nDisplays or modifies the attributes of files or directories.\r\n"
    u".SH SYNOPSIS\r\nattrib [+a|-a] [+s|-s] [+h|-h] [+r|-r] [file...] [directory...]\r\n";

inline constexpr CONST CHAR16 kHelpCp[] =
    u".TH cp 0 \"Copies files or directories.\"\r\n"
    u".SH NAME\r\nCopies files or directories.\r\n"
    u".SH SYNOPSIS\r\ncp [-r] [-q] src [src...] [dst]\r\n";

inline constexpr CONST CHAR16 kHelpMv[] =
    u".TH mv 0 \"Moves files.\"\r\n"
    u".SH NAME\r\nMoves files.\r\n"
    u".SH SYNOPSIS\r\nmv src [src...] [dst]\r\n";

inline constexpr CONST CHAR16 kHelpParse[] =
    u".TH parse 0 \"Parses standard format output files.\"\r\n"
    u".SH NAME\r\nParses standard format output files.\r\n"
    u".SH SYNOPSIS\r\nparse filename tablename column [-i instance] [-s instance]\r\n"
    u"parse tablename column [-i instance] [-s instance]\r\n";

inline constexpr CONST CHAR16 kHelpRm[] =
    u".TH rm 0 \"Deletes one or more files or directories.\"\r\n"
    u".SH NAME\r\nDeletes one or more files or directories.\r\n"
    u".SH SYNOPSIS\r\nrm [-q] file/directory [file/directory ...]\r\n";

inline constexpr CONST CHAR16 kHelpLoad[] =
    u".TH load 0 \"Loads a UEFI driver into memory.\"\r\n"
    u".SH NAME\r\nLoads a UEFI driver into memory.\r\n"
    u".SH SYNOPSIS\r\nload [-nc] file [file...]\r\n";
