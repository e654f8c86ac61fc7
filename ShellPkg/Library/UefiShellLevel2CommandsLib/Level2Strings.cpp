#include <Library/HiiPackageBuilder.h>

#include "Level2Commands.h"
#include "Level2HelpTexts.h"

namespace {

constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LEVEL2_LANGUAGE_NAME, u"English"},
    {STR_GEN_PROBLEM, u"%H%s%N: Unknown flag - '%H%s%N'\r\n"},
    {STR_GEN_TOO_MANY, u"%H%s%N: Too many arguments.\r\n"},
    {STR_GEN_NO_VALUE, u"%H%s%N: Missing argument for flag - '%H%s%N'\r\n"},
    {STR_SET_DISP, u"%V%8s %N= %H%s%N\r\n"},
    {STR_SET_NF, u"%H%s%N: Environment Variable '%H%s%N' not defined.\r\n"},
    {STR_SET_ND, u"%H%s%N: Environment Variable '%H%s%N' could not be deleted.\r\n"},
    {STR_SET_ERROR_SET, u"%H%s%N: Unable to set %H%s%N\r\n"},
    {STR_GET_HELP_SET, kHelpSet},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LEVEL2_LANGUAGE_NAME, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

CONST UINT8 *Level2StringPackages() { return kStrings.Bytes; }
