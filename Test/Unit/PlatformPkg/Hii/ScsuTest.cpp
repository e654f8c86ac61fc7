// SCSU decoding against the standard's own samples and the malformed forms it must refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scsu.h"

namespace {

struct ScsuCase {
  const char *Name;
  std::vector<UINT8> Bytes;  // with the terminating NUL where the text has one
  std::u16string Text;       // the decoded text; empty with Ok false for a refusal
  bool Ok;
};

// Two rows traced: 0x12 selects window 2 at U+0400, so 0x9C gives 0x0400 + 0x1C = U+041C. 0x18
// 0xFD places window 0 at U+3040, so 0x82 gives U+3042.
const ScsuCase kCases[] = {
    {"ascii passes through", {'H', 'i', 0x0D, 0x0A, 0x00}, u"Hi\r\n", true},
    {"window 0 is Latin-1", {0xD6, 0x6C, 0x20, 0x66, 0x6C, 0x69, 0x65, 0xDF, 0x74, 0x00}, u"\u00d6l flie\u00dft", true},
    {"change to the Cyrillic window",
     {0x12, 0x9C, 0xBE, 0xC1, 0xBA, 0xB2, 0xB0, 0x00},
     u"\u041c\u043e\u0441\u043a\u0432\u0430",
     true},
    {"quote from a static window", {0x03, 0x41, 0x00}, u"\u0141", true},
    {"quote one unit", {0x0E, 0x30, 0x42, 0x00}, u"\u3042", true},
    {"define a window, then use it", {0x18, 0xFD, 0x82, 0x00}, u"\u3042", true},
    {"Unicode mode and back", {0x0F, 0x30, 0x42, 0x00, 0x41, 0xE0, 0x41, 0x00}, u"\u3042AA", true},
    {"a NUL inside a quoted unit does not end the text", {0x0E, 0x00, 0x41, 0x42, 0x00}, u"AB", true},
    {"reserved tag", {0x0C, 0x00}, u"", false},
    {"window past the basic plane", {0x0B, 0x00, 0x00, 0x00}, u"", false},
    {"reserved window offset", {0x18, 0xA8, 0x00}, u"", false},
    {"quote cut short", {0x0E, 0x30}, u"", false},
    {"no NUL", {'a', 'b'}, u"", false},
    {"Unicode mode reserved tag", {0x0F, 0xF2, 0x00}, u"", false},
};

class ScsuDecodeTest : public testing::TestWithParam<ScsuCase> {};

TEST_P(ScsuDecodeTest, DecodesOrRefuses) {
  const ScsuCase &Case = GetParam();
  UINTN Length = 0, Consumed = 0;
  // With no output buffer the decoder only measures, yet it must already find every malformed
  // form, since refusals are judged on this pass alone.
  const EFI_STATUS Measured = Hii::ScsuDecode(Case.Bytes.data(), Case.Bytes.size(), nullptr, &Length, &Consumed);
  ASSERT_EQ(Measured == EFI_SUCCESS, Case.Ok);
  if (!Case.Ok) {
    EXPECT_EQ(Measured, EFI_INVALID_PARAMETER);
    return;
  }
  // Length leaves out the NUL, so the buffer needs one unit more. The '?' fill makes a terminator
  // that was never written show up in the comparison.
  std::u16string Out(Length + 1, u'?');
  ASSERT_EQ(Hii::ScsuDecode(Case.Bytes.data(), Case.Bytes.size(), Out.data(), &Length, &Consumed), EFI_SUCCESS);
  EXPECT_EQ(Out, Case.Text + u'\0');
  // Decoding stops at the text's own NUL, leaving any bytes after it.
  EXPECT_LE(Consumed, Case.Bytes.size());
  // Consumed counts the NUL too, 5 for the first row, so the last consumed byte has to be that
  // NUL.
  EXPECT_EQ(Case.Bytes[Consumed - 1], 0x00);
}

INSTANTIATE_TEST_SUITE_P(Samples, ScsuDecodeTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScsuCase> &Info) {
                           std::string Name;
                           for (const char *C = Info.param.Name; *C != '\0'; ++C) {
                             // Test names may hold only letters, digits and underscores, and must
                             // stay distinct after this replacement. The cast matters because
                             // isalnum is undefined for a negative char.
                             Name += std::isalnum(static_cast<unsigned char>(*C)) ? *C : '_';
                           }
                           return Name;
                         });

}  // namespace
