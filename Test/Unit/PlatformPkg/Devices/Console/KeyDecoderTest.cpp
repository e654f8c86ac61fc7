/*
 * Turns raw terminal input into EFI keys with KeyDecoder and compares the result with the expected
 * list. The table cases feed their bytes in one call and then report the terminal idle, which
 * settles whatever the decoder still holds. The last test spreads one sequence over several feeds
 * without going idle, since the decoder must carry its state from one read to the next. Both calls
 * add to a vector that the test owns.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Devices/Console/KeyDecoder.h"
#include "Devices/Console/Keys.h"

namespace hostfw::console {
namespace {

// Shift bits in an EFI key count only when this bit is set too, so each expected key with a
// modifier carries both.
constexpr UINT32 kValid = EFI_SHIFT_STATE_VALID;

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. bytes is built from a literal and would end at a zero byte.
struct DecodeCase {
  const char *name;
  std::string bytes;
  std::vector<EFI_KEY_DATA> keys;  // after the terminal goes quiet
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecodeCase; failures then show the name instead of raw control bytes.
void PrintTo(const DecodeCase &c, std::ostream *os) {
  *os << c.name;
}

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesKeys) {
  const DecodeCase &c = GetParam();
  std::vector<EFI_KEY_DATA> keys;
  KeyDecoder decoder;
  decoder.feed(c.bytes, keys);
  // A lone ESC may be the start of a longer sequence, so only silence makes it a key. The call
  // must follow feed and come before the comparison.
  decoder.idle(keys);
  EXPECT_EQ(keys, c.keys);
  // Holds even for input cut off inside a character, as in the last case, where the unfinished
  // bytes are dropped.
  EXPECT_FALSE(decoder.waiting());
}

// Control bytes map to letters by adding 0x60: 0x03 gives 'c'. In "1;5A" the second number is 1
// plus a mask of shift 1, alt 2 and control 4, so 5 means control. An over-long sequence is given
// up midway and its remaining bytes come out as text. The last literal is split because 'a' is a
// hex digit and would join the \x80 escape.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Decode,
    testing::Values(DecodeCase{"Text", "aZ ", {MakeKey(0, u'a'), MakeKey(0, u'Z'), MakeKey(0, u' ')}},
                    DecodeCase{"Utf8", "\xc3\xa9\xe2\x94\x80", {MakeKey(0, u'\u00e9'), MakeKey(0, u'\u2500')}},
                    DecodeCase{"EnterTabBackspace",
                               "\r\n\t\x7f\x08",
                               {MakeKey(0, CHAR_CARRIAGE_RETURN), MakeKey(0, CHAR_CARRIAGE_RETURN),
                                MakeKey(0, CHAR_TAB), MakeKey(0, CHAR_BACKSPACE), MakeKey(0, CHAR_BACKSPACE)}},
                    DecodeCase{"CtrlLetters",
                               "\x03\x13",
                               {MakeKey(0, u'c', kValid | EFI_LEFT_CONTROL_PRESSED),
                                MakeKey(0, u's', kValid | EFI_LEFT_CONTROL_PRESSED)}},
                    DecodeCase{"Arrows",
                               "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA",
                               {MakeKey(SCAN_UP, 0), MakeKey(SCAN_DOWN, 0), MakeKey(SCAN_RIGHT, 0),
                                MakeKey(SCAN_LEFT, 0), MakeKey(SCAN_UP, 0)}},
                    DecodeCase{"EditingKeys",
                               "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
                               {MakeKey(SCAN_HOME, 0), MakeKey(SCAN_END, 0), MakeKey(SCAN_HOME, 0),
                                MakeKey(SCAN_END, 0), MakeKey(SCAN_INSERT, 0), MakeKey(SCAN_DELETE, 0),
                                MakeKey(SCAN_PAGE_UP, 0), MakeKey(SCAN_PAGE_DOWN, 0)}},
                    DecodeCase{"FunctionKeys",
                               "\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[24~\x1b[[E",
                               {MakeKey(SCAN_F1, 0), MakeKey(SCAN_F4, 0), MakeKey(SCAN_F5, 0), MakeKey(SCAN_F10, 0),
                                MakeKey(SCAN_F12, 0), MakeKey(SCAN_F5, 0)}},
                    DecodeCase{"Modifiers",
                               "\x1b[1;5A\x1b[1;2D\x1b[3;3~\x1b[Z",
                               {MakeKey(SCAN_UP, 0, kValid | EFI_LEFT_CONTROL_PRESSED),
                                MakeKey(SCAN_LEFT, 0, kValid | EFI_LEFT_SHIFT_PRESSED),
                                MakeKey(SCAN_DELETE, 0, kValid | EFI_LEFT_ALT_PRESSED),
                                MakeKey(0, CHAR_TAB, kValid | EFI_LEFT_SHIFT_PRESSED)}},
                    DecodeCase{"LoneEscAtIdle", "\x1b", {MakeKey(SCAN_ESC, 0)}},
                    DecodeCase{"EscEsc", "\x1b\x1b[A", {MakeKey(SCAN_ESC, 0), MakeKey(SCAN_UP, 0)}},
                    DecodeCase{"AltLetter", "\x1bx", {MakeKey(0, u'x', kValid | EFI_LEFT_ALT_PRESSED)}},
                    DecodeCase{"UnknownSequencesAreDropped", "\x1b[99~\x1b[1;2;3Aq", {MakeKey(0, u'q')}},
                    DecodeCase{"OverlongParametersAreDropped",
                               "\x1b[1111111111111111111111A",
                               {MakeKey(0, u'1'), MakeKey(0, u'1'), MakeKey(0, u'1'), MakeKey(0, u'1'),
                                MakeKey(0, u'1'), MakeKey(0, u'1'), MakeKey(0, u'A')}},
                    DecodeCase{"InvalidUtf8IsDropped",
                               "\xff\x80"
                               "a\xe2\x94",
                               {MakeKey(0, u'a')}}),
    [](const testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.name); });

TEST(KeyDecoder, SequenceSplitAcrossReadsWaits) {
  KeyDecoder decoder;
  std::vector<EFI_KEY_DATA> keys;
  decoder.feed("\x1b", keys);
  decoder.feed("[", keys);
  // ESC and '[' alone must not be reported as typed keys, and without a call to idle the decoder
  // goes on waiting.
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.waiting());
  decoder.feed("1;5", keys);
  // The final byte completes the sequence; the parameters 1;5 from the read before must still be
  // there to give control.
  decoder.feed("C", keys);
  EXPECT_EQ(keys, (std::vector{MakeKey(SCAN_RIGHT, 0, kValid | EFI_LEFT_CONTROL_PRESSED)}));
}

}  // namespace
}  // namespace hostfw::console
