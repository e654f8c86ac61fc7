#include <Library/HiiPackageBuilder.h>

#include "Level3Commands.h"

namespace {

constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LEVEL3_LANGUAGE_NAME, u"English"},
    {STR_GEN_PROBLEM, u"%H%s%N: Unknown flag - '%H%s%N'\r\n"},
    {STR_ECHO_ON, u"Echo is on.\r\n"},
    {STR_ECHO_OFF, u"Echo is off.\r\n"},
    {STR_GET_HELP_ECHO, u".TH echo 0 \"display text or control text output\"\r\n"
                        u".SH NAME\r\ndisplay text or control text output\r\n"
                        u".SH SYNOPSIS\r\necho [-on|-off]\r\necho [message]\r\n"},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LEVEL3_LANGUAGE_NAME, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

CONST UINT8 *Level3StringPackages() { return kStrings.Bytes; }
