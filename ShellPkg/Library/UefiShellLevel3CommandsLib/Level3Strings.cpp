#include <Library/HiiPackageBuilder.h>

#include "Level3Commands.h"

namespace {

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
    {STR_GEN_FILE_OPEN, u"%H%s%N: Cannot open file - '%H%s%N'\r\n"},
    {STR_GEN_ERR_FILE, u"%H%s%N: Operation was not successful on '%H%s%N'\r\n"},
    {STR_GEN_ERR_UK, u"%H%s%N: Status: %r\r\n"},
    {STR_TYP_ERROR, u"%H%s%N: '%H%s%N' is a directory\r\n"},
    {STR_GET_HELP_ALIAS, u".TH alias 0 \"Handles aliases in the Shell.\"\r\n"
                         u".SH NAME\r\nHandles aliases in the Shell.\r\n"
                         u".SH SYNOPSIS\r\nalias [-d|-v] [alias-name] [command-name]\r\n"},
    {STR_GET_HELP_ECHO, u".TH echo 0 \"display text or control text output\"\r\n"
                        u".SH NAME\r\ndisplay text or control text output\r\n"
                        u".SH SYNOPSIS\r\necho [-on|-off]\r\necho [message]\r\n"},
    {STR_GET_HELP_TOUCH, u".TH touch 0 \"Touch a file to update a directory\"\r\n"
                         u".SH NAME\r\nTouch a file to update a directory\r\n"
                         u".SH SYNOPSIS\r\ntouch [-r] file [file...]\r\n"},
    {STR_GET_HELP_TYPE, u".TH type 0 \"print a file to StdOut\"\r\n"
                        u".SH NAME\r\nprint a file to StdOut\r\n"
                        u".SH SYNOPSIS\r\ntype [-a|-u] file [file...]\r\n"},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LEVEL3_LANGUAGE_NAME, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

CONST UINT8 *Level3StringPackages() { return kStrings.Bytes; }
