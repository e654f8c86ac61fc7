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
    {STR_GEN_NO_SCRIPT, u"The command '%H%s%N' is incorrect outside of a script\r\n"},
    {STR_SYNTAX_NO_MATCHING, u"No matching '%H%s%N' for '%H%s%N' statement found. Line: %d\r\n"},
    {STR_FOR_INDEX_VAR, u"The script's Indexvar '%B%s%N' is incorrect\r\n"},
    {STR_FOR_BAD_ARGUMENT, u"The argument '%B%s%N' is incorrect. Line: %d\r\n"},
    {STR_IF_SYNTAX_ANALYZING, u"Syntax after analyzing %s\r\n"},
    {STR_IF_SYNTAX_AFTER, u"Syntax after %s\r\n"},
    {STR_IF_NO_OPERATOR, u"Binary operator not found first in '%H%s%N'\r\n"},
    {STR_IF_THEN_FOLLOWED, u"%H%s%N: Then cannot be followed by anything\r\n"},
    {STR_IF_SYNTAX_AFTER_WORD, u"%H%s%N: Syntax after '%H%s%N' is incorrect\r\n"},
    {STR_GET_HELP_EXIT, u".TH exit 0 \"exits the script or shell\"\r\n"
                        u".SH NAME\r\nexits the script or shell\r\n"
                        u".SH SYNOPSIS\r\nexit [/b] [exit-code]\r\n"},
    {STR_GET_HELP_FOR, u".TH for 0 \"starts a for loop\"\r\n"
                       u".SH NAME\r\nstarts a for loop\r\n"
                       u".SH SYNOPSIS\r\nfor %indexvar in set\r\nfor %indexvar run (start end [step])\r\n"},
    {STR_GET_HELP_ENDFOR, u".TH endfor 0 \"ends a for loop\"\r\n"
                          u".SH NAME\r\nends a for loop\r\n"
                          u".SH SYNOPSIS\r\nendfor\r\n"},
    {STR_GET_HELP_GOTO, u".TH goto 0 \"moves to a label\"\r\n"
                        u".SH NAME\r\nmoves to a label\r\n"
                        u".SH SYNOPSIS\r\ngoto label\r\n"},
    {STR_GET_HELP_ENDIF, u".TH endif 0 \"ends an if block\"\r\n"
                         u".SH NAME\r\nends an if block\r\n"
                         u".SH SYNOPSIS\r\nendif\r\n"},
    {STR_GET_HELP_IF, u".TH if 0 \"controls the execution of a block of a script\"\r\n"
                      u".SH NAME\r\ncontrols the execution of a block of a script\r\n"
                      u".SH SYNOPSIS\r\nif [not] condition [and|or [not] condition] then\r\n"},
    {STR_GET_HELP_SHIFT, u".TH shift 0 \"move parameters 1 down\"\r\n"
                         u".SH NAME\r\nmove parameters 1 down\r\n"
                         u".SH SYNOPSIS\r\nshift\r\n"},
    {STR_GET_HELP_ELSE, u".TH else 0 \"part of an 'if' conditional statement\"\r\n"
                        u".SH NAME\r\npart of an 'if' conditional statement\r\n"
                        u".SH SYNOPSIS\r\nelse\r\n"},
    {STR_GET_HELP_STALL, u".TH stall 0 \"stall the operation\"\r\n"
                         u".SH NAME\r\nstall the operation\r\n"
                         u".SH SYNOPSIS\r\nstall microseconds\r\n"},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LEVEL1_LANGUAGE_NAME, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

CONST UINT8 *Level1StringPackages() { return kStrings.Bytes; }
