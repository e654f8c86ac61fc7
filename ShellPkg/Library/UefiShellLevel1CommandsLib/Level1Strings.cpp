/*
 * Builds the English messages and help pages of these commands into string package bytes at
 * compile time and hands out a pointer to them. The table pairs each string id with its text, the
 * language entry adds the language code, and the package template turns that into bytes. Nothing
 * is allocated or changed at run time.
 */
#include <Library/HiiPackageBuilder.h>

#include "Level1Commands.h"
#include "Level1HelpTexts.h"

namespace {

// The order and types of the % arguments are a contract with the printing code: STR_GEN_TOO_FEW
// takes one name, STR_SYNTAX_NO_MATCHING two strings and then a number. %H, %B and %N only switch
// the text colour and take no argument.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LEVEL1_LANGUAGE_NAME, u"English"},
    {STR_GEN_PROBLEM, u"%H%s%N: Unknown flag - '%H%s%N'\r\n"},
    {STR_GEN_TOO_MANY, u"%H%s%N: Too many arguments\r\n"},
    {STR_GEN_TOO_FEW, u"%H%s%N: Too few arguments\r\n"},
    {STR_GEN_PARAM_INV, u"%H%s%N: Invalid argument - '%H%s%N'\r\n"},
    {STR_STALL_FAILED, u"%H%s%N: BootService Stall() failed\r\n"},
    {STR_GEN_NO_SCRIPT, u"The command '%H%s%N' is incorrect outside of a script\r\n"},
    {STR_SYNTAX_NO_MATCHING, u"No matching '%H%s%N' for '%H%s%N' statement found. Line: %d\r\n"},
    {STR_FOR_INDEX_VAR, u"The script's Indexvar '%B%s%N' is incorrect\r\n"},
    {STR_FOR_BAD_ARGUMENT, u"The argument '%B%s%N' is incorrect. Line: %d\r\n"},
    {STR_IF_SYNTAX_ANALYZING, u"Syntax after analyzing %s\r\n"},
    {STR_IF_SYNTAX_AFTER, u"Syntax after %s\r\n"},
    {STR_IF_NO_OPERATOR, u"Binary operator not found first in '%H%s%N'\r\n"},
    {STR_IF_THEN_FOLLOWED, u"%H%s%N: Then cannot be followed by anything\r\n"},
    {STR_IF_SYNTAX_AFTER_WORD, u"%H%s%N: Syntax after '%H%s%N' is incorrect\r\n"},
    {STR_GET_HELP_EXIT, kHelpExit},
    {STR_GET_HELP_FOR, kHelpFor},
    {STR_GET_HELP_ENDFOR, kHelpEndFor},
    {STR_GET_HELP_GOTO, kHelpGoto},
    {STR_GET_HELP_ENDIF, kHelpEndIf},
    {STR_GET_HELP_IF, kHelpIf},
    {STR_GET_HELP_SHIFT, kHelpShift},
    {STR_GET_HELP_ELSE, kHelpElse},
    {STR_GET_HELP_STALL, kHelpStall},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LEVEL1_LANGUAGE_NAME, kEnglish};
// The bytes have static storage, so the pointer returned below stays valid and must not be freed.
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

CONST UINT8 *Level1StringPackages() {
  return kStrings.Bytes;
}
