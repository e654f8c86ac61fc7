#include <Library/HiiPackageBuilder.h>

#include "Level1Commands.h"

namespace {

constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LEVEL1_LANGUAGE_NAME, u"English"},
    {STR_GEN_PROBLEM, u"%H%s%N: Unknown flag - '%H%s%N'\r\n"},
    {STR_GEN_TOO_MANY, u"%H%s%N: Too many arguments\r\n"},
    {STR_GEN_TOO_FEW, u"%H%s%N: Too few arguments\r\n"},
    {STR_GEN_PARAM_INV, u"%H%s%N: Invalid argument - '%H%s%N'\r\n"},
    {STR_STALL_FAILED, u"%H%s%N: BootService Stall() failed\r\n"},
    {STR_GET_HELP_EXIT, u".TH exit 0 \"exits the script or shell\"\r\n"
                        u".SH NAME\r\nexits the script or shell\r\n"
                        u".SH SYNOPSIS\r\nexit [/b] [exit-code]\r\n"},
    {STR_GET_HELP_STALL, u".TH stall 0 \"stall the operation\"\r\n"
                         u".SH NAME\r\nstall the operation\r\n"
                         u".SH SYNOPSIS\r\nstall microseconds\r\n"},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LEVEL1_LANGUAGE_NAME, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

CONST UINT8 *Level1StringPackages() { return kStrings.Bytes; }
