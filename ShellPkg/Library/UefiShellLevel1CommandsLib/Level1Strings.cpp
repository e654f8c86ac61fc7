#include <Library/HiiPackageBuilder.h>

#include "Level1Commands.h"
#include "Level1HelpTexts.h"

namespace {

constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LEVEL1_LANGUAGE_NAME, u"English"},
    {STR_GEN_PROBLEM, u"%H%s%N: Unknown flag - '%H%s%N'\r\n"},
    {STR_GEN_TOO_MANY, u"%H%s%N: Too many arguments\r\n"},
    {STR_GEN_TOO_FEW, u"%H%s%N: Too few arguments\r\n"},
    {STR_GEN_PARAM_INV, u"%H%s%N: Invalid argument - '%H%s%N'\r\n"},
    {STR_STALL_FAILED, u"%H%s%N: BootService Stall() failed\r\n"},
    {STR_GET_HELP_EXIT, kHelpExit},
    {STR_GET_HELP_STALL, kHelpStall},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LEVEL1_LANGUAGE_NAME, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

CONST UINT8 *Level1StringPackages() { return kStrings.Bytes; }
