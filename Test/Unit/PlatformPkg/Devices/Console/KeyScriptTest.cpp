/*
 * Parses key scripts and checks the steps or the error that come out. A script mixes plain text
 * with steps in braces, and the parser returns one ordered list of keys, pauses and pointer moves.
 * One suite demands an empty error and the exact steps, the other the exact message and no steps,
 * so a script is either taken whole or refused whole.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Devices/Console/KeyScript.h"
#include "Devices/Console/Keys.h"

namespace hostfw::console {
namespace {

constexpr UINT32 kValid = EFI_SHIFT_STATE_VALID;

// A ScriptStep can be made from a key, a Pause or a PointerMove, which lets the table list all
// three side by side.
struct ScriptCase {
  const char *name;
  std::string script;
  std::vector<ScriptStep> steps;
};
void PrintTo(const ScriptCase &c, std::ostream *os) {
  *os << c.name;
}

class Script : public testing::TestWithParam<ScriptCase> {};

TEST_P(Script, GivesSteps) {
  KeyScript parsed = ParseKeyScript(GetParam().script);
  // Checked before the steps so that a refused script shows its message ahead of the mismatch in
  // the list.
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.steps, GetParam().steps);
}

// "\r\n" is one Enter, not two. A plain ctrl is the left key and rctrl the right one, and joined
// modifiers add their bits. "{{" stands for one brace and a '}' outside a step is ordinary text,
// so "{{x}" gives three keys.
INSTANTIATE_TEST_SUITE_P(
    Forms, Script,
    testing::Values(ScriptCase{"TextAndLineEnds",
                               "ls\r\nx",
                               {MakeKey(0, u'l'), MakeKey(0, u's'), MakeKey(0, CHAR_CARRIAGE_RETURN),
                                MakeKey(0, u'x')}},
                    ScriptCase{"NamedKeys",
                               "{up}{f10}{esc}{pagedown}{enter}",
                               {MakeKey(SCAN_UP, 0), MakeKey(SCAN_F10, 0), MakeKey(SCAN_ESC, 0),
                                MakeKey(SCAN_PAGE_DOWN, 0), MakeKey(0, CHAR_CARRIAGE_RETURN)}},
                    ScriptCase{"Modifiers",
                               "{ctrl-c}{rctrl-c}{shift-tab}{ctrl-alt-delete}",
                               {MakeKey(0, u'c', kValid | EFI_LEFT_CONTROL_PRESSED),
                                MakeKey(0, u'c', kValid | EFI_RIGHT_CONTROL_PRESSED),
                                MakeKey(0, CHAR_TAB, kValid | EFI_LEFT_SHIFT_PRESSED),
                                MakeKey(SCAN_DELETE, 0, kValid | EFI_LEFT_CONTROL_PRESSED | EFI_LEFT_ALT_PRESSED)}},
                    ScriptCase{"PauseAndPointer",
                               "a{pause 250}{mouse -3 4 left}",
                               {MakeKey(0, u'a'), Pause{250}, PointerMove{-3, 4, true, false}}},
                    ScriptCase{"DoubledBraceIsABrace", "{{x}", {MakeKey(0, u'{'), MakeKey(0, u'x'), MakeKey(0, u'}')}},
                    ScriptCase{"Utf8Text", "\xc3\xa9", {MakeKey(0, u'\u00e9')}}),
    [](const testing::TestParamInfo<ScriptCase> &info) { return std::string(info.param.name); });

// This suite has no name generator, so GoogleTest numbers its cases and the script text printed
// below tells them apart.
struct ErrorCase {
  const char *script;
  const char *error;
};
void PrintTo(const ErrorCase &c, std::ostream *os) {
  *os << c.script;
}

class ScriptError : public testing::TestWithParam<ErrorCase> {};

TEST_P(ScriptError, NamesTheLine) {
  KeyScript parsed = ParseKeyScript(GetParam().script);
  EXPECT_EQ(parsed.error, GetParam().error);
  // In "ok\n{upp}" three good keys come before the fault, yet none of them may be returned.
  EXPECT_TRUE(parsed.steps.empty());
}

INSTANTIATE_TEST_SUITE_P(Refusals, ScriptError,
                         testing::Values(ErrorCase{"ok\n{upp}", "line 2: unknown key or step '{upp}'"},
                                         ErrorCase{"{pause -1}", "line 1: unknown key or step '{pause -1}'"},
                                         ErrorCase{"{pause 5x}", "line 1: unknown key or step '{pause 5x}'"},
                                         ErrorCase{"{mouse 1 2 middle}",
                                                   "line 1: unknown key or step '{mouse 1 2 middle}'"},
                                         ErrorCase{"{ctrl-}", "line 1: unknown key or step '{ctrl-}'"},
                                         ErrorCase{"{up\n}", "line 1: '{' without '}'"},
                                         ErrorCase{"\xff", "line 1: the script is not UTF-8 text of the basic plane"}));

}  // namespace
}  // namespace hostfw::console
