/*
 * Holds the English text of the messages and help pages that the commands print, built into a
 * constant byte package. The commands never touch the text itself: they pass a string id and the
 * library's HII handle to the print call, with the arguments that the string's placeholders take.
 * An id in the header, its row here and the arguments at the call therefore have to change
 * together.
 */
#include <Library/HiiPackageBuilder.h>

#include "Level3Commands.h"
#include "Level3HelpTexts.h"

namespace {

// The placeholders fix the number, order and type of the arguments at the calls:
// STR_GEN_PARAM_CONFLICT takes three strings, the command and the two flags, while STR_GEN_ERR_UK
// takes a string and then a status for %r. %H, %B and %N switch the text's colour and take no
// argument. Rows stand in ascending id order, with a gap after STR_TYP_ERROR (23), since the help
// ids start at 32.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LEVEL3_LANGUAGE_NAME, u"English"},
    {STR_GEN_PROBLEM, u"%H%s%N: Unknown flag - '%H%s%N'\r\n"},
    {STR_ECHO_ON, u"Echo is on.\r\n"},
    {STR_ECHO_OFF, u"Echo is off.\r\n"},
    {STR_GEN_TOO_MANY, u"%H%s%N: Too many arguments\r\n"},
    {STR_GEN_TOO_FEW, u"%H%s%N: Too few arguments\r\n"},
    {STR_GEN_PARAM_INV, u"%H%s%N: Invalid argument - '%H%s%N'\r\n"},
    {STR_ALIAS_OUTPUT, u"%1c %10s:%s\r\n"},
    {STR_ALIAS_ACCESS_DENIED, u"%H%s%N: Access denied.\r\n"},
    {STR_ALIAS_NOT_FOUND, u"%H%s%N: '%H%s%N' does not exist.\r\n"},
    {STR_ALIAS_ERROR, u"%H%s%N: Status: %r\r\n"},
    {STR_GEN_PARAM_CON, u"%H%s%N: Parameters conflict\r\n"},
    {STR_HELP_NF, u"No help could be found for command '%B%s%N'.\r\n"},
    {STR_HELP_INV, u"The help data for command '%B%s%N' was incorrect format.\r\n"},
    {STR_HELP_COMMAND, u"%H%-14s%N- %s\r\n"},
    {STR_HELP_GENERIC, u"%N%s\r\n"},
    {STR_HELP_FOOTER,
     u"%N\r\nHelp usage:help [%Hcmd%N|%Hpattern%N|%Hspecial%N] [%H-usage%N] [%H-verbose%N] "
     u"[%H-section name%N][%H-b%N]\r\n"},
    {STR_HELP_SC_HEADER,
     u"Character    Description\r\n"
     u"---------    ---------------------------------------------- \r\n"},
    {STR_HELP_SC_DATA, kSpecialCharacters},
    {STR_GEN_FILE_OPEN, u"%H%s%N: Cannot open file - '%H%s%N'\r\n"},
    {STR_GEN_ERR_FILE, u"%H%s%N: Operation was not successful on '%H%s%N'\r\n"},
    {STR_GEN_ERR_UK, u"%H%s%N: Status: %r\r\n"},
    {STR_TYP_ERROR, u"%H%s%N: '%H%s%N' is a directory\r\n"},
    {STR_GET_HELP_HELP, kHelpHelp},
    {STR_GET_HELP_ALIAS, kHelpAlias},
    {STR_GET_HELP_CLS, kHelpCls},
    {STR_GET_HELP_ECHO, kHelpEcho},
    {STR_GET_HELP_GETMTC, kHelpGetMtc},
    {STR_GET_HELP_PAUSE, kHelpPause},
    {STR_GET_HELP_TOUCH, kHelpTouch},
    {STR_GET_HELP_TYPE, kHelpType},
    {STR_GET_HELP_VER, kHelpVer},
    {STR_GEN_SFO_HEADER, u"ShellCommand,\"%s\"\r\n"},
    {STR_CLS_OUTPUT_SFO, u"ConOutAttribInfo,\"%d\",\"%d\",\"%d\"\r\n"},
    {STR_GEN_NO_SCRIPT, u"The command '%H%s%N' is not allowed outside of a script\r\n"},
    {STR_PAUSE_PROMPT, u"Enter 'q' to quit, any other key to continue:\r\n"},
    {STR_GETMTC_OUTPUT, u"%016Lx\r\n"},
    {STR_VER_OUTPUT_MAIN_SHELL, u"UEFI %s Shell v%d.%d\r\n"},
    {STR_VER_OUTPUT_SUPPLIER, u"%s\r\n"},
    {STR_VER_OUTPUT_MAIN_UEFI, u"UEFI v%d.%02d (%s, 0x%08x)\r\n"},
    {STR_VER_OUTPUT_SIMPLE, u"%d.%d\r\n"},
    {STR_VER_EXTRA, u"%d\r\n"},
    {STR_GEN_PARAM_CONFLICT, u"%H%s%N: Flags conflict with - '%H%s%N' and '%H%s%N'\r\n"},
};
// STR_LEVEL3_LANGUAGE_NAME is named here as well as in the first row, so that row has to stay.
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LEVEL3_LANGUAGE_NAME, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

CONST UINT8 *Level3StringPackages() {
  return kStrings.Bytes;
}
