/*
 * Holds the messages and the help text of acpiview and turns them into HII string packages at
 * compile time. kEnglish pairs each string id with its text, kEnglishTable adds the language, and
 * kStrings holds the finished bytes. The library constructor fetches them through
 * AcpiViewStringPackages.
 */
#include "AcpiViewStrings.h"

#include <Library/HiiPackageBuilder.h>

namespace {

// The .TH and .SH lines are the title and section marks of the shell's manual page format. The -?
// option also passes this text to ShellPrintHiiAt as a format string, so a percent sign added here
// would be taken as a format directive.
constexpr CONST CHAR16 kHelpAcpiView[] =
    u".TH acpiview 0 \"Display ACPI information.\"\r\n"
    u".SH NAME\r\n"
    u"Display ACPI information.\r\n"
    u".SH SYNOPSIS\r\n"
    u"ACPIVIEW [[-?] | [[-l] | [-s AcpiTable [-d]]] [-c] [-v] [-h Highlight]]\r\n"
    u".SH OPTIONS\r\n"
    u"  -l         - Display list of installed ACPI Tables.\r\n"
    u"  -s         - Display only the specified AcpiTable type.\r\n"
    u"                 AcpiTable : The required ACPI Table type.\r\n"
    u"  -d         - Generate a binary file dump of the specified AcpiTable.\r\n"
    u"  -c         - Consistency checking (enabled by default).\r\n"
    u"  -v         - Display verbose output (enabled by default).\r\n"
    u"  -h         - Enable/Disable Colour Highlighting.\r\n"
    u"                 Highlight : TRUE/ON enables highlighting;\r\n"
    u"                             FALSE/OFF (default) disables highlighting.\r\n"
    u"  -?         - Show help.\r\n"
    u".SH DESCRIPTION\r\n"
    u"  Shows the ACPI tables the firmware installed, field by field, checks their\r\n"
    u"  checksums and the rules of the platform architecture, and writes a table to\r\n"
    u"  a file.\r\n"
    u"NOTES:\r\n"
    u"  1. The following tables are parsed: APIC, BGRT, DBG2, FACP, GTDT, IORT,\r\n"
    u"     MCFG, RSDP, SLIT, SPCR, SRAT, XSDT; other tables are shown as bytes\r\n"
    u"     with their header.\r\n"
    u"  2. The table layouts are those of the Advanced Configuration and Power\r\n"
    u"     Interface Specification, Version 6.2 Errata A.\r\n"
    u"  3. A table written with -d goes to the current directory as the table\r\n"
    u"     name followed by a four-digit number and .bin.\r\n"
    u".SH EXAMPLES\r\n"
    u"EXAMPLES:\r\n"
    u"  * To display a list of the installed tables:\r\n"
    u"    fs0:\\> acpiview -l\r\n"
    u"  * To show the GTDT table:\r\n"
    u"    fs0:\\> acpiview -s GTDT\r\n"
    u"  * To write the DSDT table to a file:\r\n"
    u"    fs0:\\> acpiview -s DSDT -d\r\n"
    u"  * To show all tables with highlighting:\r\n"
    u"    fs0:\\> acpiview -h ON\r\n"
    u".SH RETURNVALUES\r\n"
    u"RETURN VALUES:\r\n"
    u"  SHELL_SUCCESS             Data was displayed as requested.\r\n"
    u"  SHELL_INVALID_PARAMETER   ACPI Table parsing failed.\r\n";

// %H switches to highlighted text and %N back to normal. The first %s takes the command name and
// the later ones take the arguments of Say in order, so the number of %s must agree with the
// calls. For -d without -s the text reads: acpiview: Missing option '-s' required by flag - '-d'.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_ACPIVIEW_LANGUAGE_NAME, u"english"},
    {STR_ACPIVIEW_UNKNOWN_FLAG, u"%H%s%N: Unknown flag - '%H%s%N'\r\n"},
    {STR_ACPIVIEW_MISSING_ARG, u"%H%s%N: Missing argument for flag - '%H%s%N'\r\n"},
    {STR_ACPIVIEW_TOO_MANY, u"%H%s%N: Too many arguments.\r\n"},
    {STR_ACPIVIEW_MISSING_OPTION, u"%H%s%N: Missing option '%H%s%N' required by flag - '%H%s%N'\r\n"},
    {STR_ACPIVIEW_READONLY_MEDIA, u"%H%s%N: Unable to write to the current directory, check if media is writable.\r\n"},
    {STR_GET_HELP_ACPIVIEW, kHelpAcpiView},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_ACPIVIEW_LANGUAGE_NAME, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

// The bytes have static storage, so the pointer stays valid while the image is loaded and must not
// be freed.
CONST UINT8 *AcpiViewStringPackages() {
  return kStrings.Bytes;
}
