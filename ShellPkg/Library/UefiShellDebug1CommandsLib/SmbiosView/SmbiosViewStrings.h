// The strings of smbiosview: its help text, merged into the library's package at build time.
#pragma once

#include "SmbiosView.h"

namespace SmbiosViewText {

inline constexpr CONST CHAR16 kHelpSmbiosView[] =
    u".TH smbiosview 0 \"Displays SMBIOS information.\"\r\n"
    u".SH NAME\r\n"
    u"Displays SMBIOS information.\r\n"
    u".SH SYNOPSIS\r\n"
    u"SMBIOSVIEW [-t SmbiosType]|[-h SmbiosHandle]|[-s]|[-a]\r\n"
    u".SH OPTIONS\r\n"
    u"  -t            - Displays all structures of SmbiosType.\r\n"
    u"  -h            - Displays the structure of SmbiosHandle.\r\n"
    u"  -s            - Displays a statistics table.\r\n"
    u"  -a            - Displays all information.\r\n"
    u"  SmbiosType    - Specifies a structure type.\r\n"
    u"  SmbiosHandle  - Specifies a structure handle.\r\n"
    u".SH DESCRIPTION\r\n"
    u"NOTES:\r\n"
    u"  1. Without options the entry point and every structure are shown, each as\r\n"
    u"     bytes and then field by field.\r\n"
    u"  2. With both an SMBIOS 2.x and a 3.x table, the 2.x table comes first.\r\n"
    u"  3. Once -a has been given, later runs show all information too.\r\n"
    u".SH EXAMPLES\r\n"
    u"EXAMPLES:\r\n"
    u"  * To show the statistics of the structures:\r\n"
    u"    fs0:\\> smbiosview -s\r\n"
    u"  * To show every processor structure:\r\n"
    u"    fs0:\\> smbiosview -t 4\r\n"
    u".SH RETURNVALUES\r\n"
    u"RETURN VALUES:\r\n"
    u"  SHELL_SUCCESS             Data was displayed.\r\n"
    u"  SHELL_INVALID_PARAMETER   The options were not valid.\r\n"
    u"  SHELL_NOT_FOUND           There is no SMBIOS table, or it is damaged.\r\n";

// Entries stand in rising id order, as DEBUG1_STRINGS requires, so a second string with a higher
// id goes below this row.
inline constexpr HiiBuild::StringEntry kStrings[] = {
    {STR_GET_HELP_SMBIOSVIEW, kHelpSmbiosView},
};

}  // namespace SmbiosViewText

// The constructor deduces the count from the array, here 1, and keeps only a pointer to it; the
// array must therefore have static storage, as kStrings does.
inline constexpr DEBUG1_STRINGS kSmbiosViewStrings{SmbiosViewText::kStrings};
