// What a terminal sends, decoded into keys: whole sequences, sequences still arriving, and what a line or a
// peer gets wrong (unknown, overlong and broken sequences), which is used up without reading past the bytes.
#include <TerminalImpl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives byte strings to DecodeTerminalKey and checks how many bytes it uses and which key it
// reports. Final says that no more bytes are expected: while it is false, an unfinished sequence
// uses 0 bytes and waits, and once it is true the same bytes are decoded or dropped. Bytes used
// with neither a scan code nor a character are input thrown away. Each row of the table becomes a
// test of its own, named after the row.
struct Case {
  const char *Name;
  std::string Bytes;
  TERMINAL_TYPE Type;
  bool Final;
  UINTN Used;
  UINT16 ScanCode;
  CHAR16 Character;
};

// The used count decides what the next call sees. "\x1b[6~x" uses 4 and leaves the x, and a broken
// "\xc3x" uses just 1, so the x after it is still a key. An unknown sequence is used up to its
// end, or its tail would appear as typed text.
const Case kCases[] = {
    {"letter", "a", TerminalPcAnsi, true, 1, SCAN_NULL, u'a'},
    {"enter", "\r", TerminalPcAnsi, true, 1, SCAN_NULL, CHAR_CARRIAGE_RETURN},
    {"delete is backspace", "\x7f", TerminalVt100, true, 1, SCAN_NULL, CHAR_BACKSPACE},
    {"arrow", "\x1b[B", TerminalPcAnsi, true, 3, SCAN_DOWN, 0},
    {"arrow with modifiers", "\x1b[1;5A", TerminalPcAnsi, true, 6, SCAN_UP, 0},
    {"application keypad F1", "\x1bOP", TerminalVt100, true, 3, SCAN_F1, 0},
    {"F10", "\x1b[21~", TerminalPcAnsi, true, 5, SCAN_F10, 0},
    {"page down then text", "\x1b[6~x", TerminalPcAnsi, true, 4, SCAN_PAGE_DOWN, 0},
    {"lone escape", "\x1b", TerminalPcAnsi, true, 1, SCAN_ESC, 0},
    {"escape still arriving", "\x1b", TerminalPcAnsi, false, 0, SCAN_NULL, 0},
    {"sequence still arriving", "\x1b[2", TerminalPcAnsi, false, 0, SCAN_NULL, 0},
    {"escape then a key", "\x1bq", TerminalPcAnsi, true, 1, SCAN_ESC, 0},
    {"unfinished sequence given up", "\x1b[12", TerminalPcAnsi, true, 4, SCAN_NULL, 0},
    {"unknown tilde number", "\x1b[99~", TerminalPcAnsi, true, 5, SCAN_NULL, 0},
    {"huge parameter", "\x1b[99999999999999~", TerminalPcAnsi, true, 17, SCAN_NULL, 0},
    {"UTF-8 on VT-UTF8", "\xc3\xa9", TerminalVtUtf8, true, 2, SCAN_NULL, 0x00E9},
    {"three-byte UTF-8", "\xe2\x94\x80", TerminalVtUtf8, true, 3, SCAN_NULL, 0x2500},
    {"UTF-8 still arriving", "\xe2\x94", TerminalVtUtf8, false, 0, SCAN_NULL, 0},
    {"UTF-8 cut short", "\xe2\x94", TerminalVtUtf8, true, 2, SCAN_NULL, 0},
    {"broken UTF-8", "\xc3x", TerminalVtUtf8, true, 1, SCAN_NULL, 0},
    {"eight-bit byte elsewhere", "\xe9", TerminalPcAnsi, true, 1, SCAN_NULL, 0x00E9},
};

class TerminalKeys : public testing::TestWithParam<Case> {};

TEST_P(TerminalKeys, DecodeAsATerminalSendsThem) {
  const Case &Each = GetParam();
  // Exactly the bytes of the case in a buffer of their own, so a read past them is caught.
  std::vector<UINT8> Bytes(Each.Bytes.begin(), Each.Bytes.end());
  // Starts zeroed, so rows that expect no key hold whether the decoder clears it or leaves it
  // alone.
  EFI_INPUT_KEY Key{};
  EXPECT_EQ(DecodeTerminalKey(Bytes.data(), Bytes.size(), Each.Type, Each.Final, &Key), Each.Used);
  EXPECT_EQ(Key.ScanCode, Each.ScanCode);
  EXPECT_EQ(Key.UnicodeChar, Each.Character);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// "UTF-8 cut short" becomes UTF_8_cut_short. Row names that differ only in punctuation would
// collide.
INSTANTIATE_TEST_SUITE_P(Cases, TerminalKeys, testing::ValuesIn(kCases), [](const auto &Info) {
  std::string Name;
  for (const char Character : std::string(Info.param.Name)) {
    // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
    Name += isalnum(static_cast<unsigned char>(Character)) ? Character : '_';
  }
  return Name;
});

TEST(TerminalKeysBuffer, AFullBufferWithoutAnEndIsDroppedWhole) {
  // An escape sequence of semicolons that fills the whole input buffer. Final is false, which
  // would normally mean waiting, but a full buffer has no room for the byte that ends the
  // sequence, so waiting would block input for good.
  std::vector<UINT8> Bytes(TERMINAL_INPUT_BYTES, ';');
  Bytes[0] = 0x1B;
  Bytes[1] = '[';
  EFI_INPUT_KEY Key{};
  EXPECT_EQ(DecodeTerminalKey(Bytes.data(), Bytes.size(), TerminalPcAnsi, false, &Key), TERMINAL_INPUT_BYTES);
  EXPECT_EQ(Key.ScanCode, SCAN_NULL);
}

}  // namespace
