// The configuration-string syntax: headers, block elements and the hex forms of values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigText.h"

namespace {

using Hii::BlockElement;
using Hii::ConfigHeader;

// Feeds literal configuration strings to the parsing functions and checks what is accepted, where
// parsing stops and which values come out. The functions report positions as pointers into the
// caller's text, so the tests subtract the start of the string to compare indexes. Headers, block
// elements and value digits are tested apart from one another, since decoding a value is a
// separate step from parsing its element.
const std::u16string kZeroHeader = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00";

TEST(ConfigHeaderTest, ParsesTheFields) {
  const std::u16string Text = kZeroHeader + u"&OFFSET=0&WIDTH=0000000000000DF8";
  ConfigHeader Header;
  const CHAR16 *ErrorAt;
  ASSERT_TRUE(Hii::ParseConfigHeader(Text.c_str(), Header, &ErrorAt));
  EXPECT_EQ(Header.Guid.Length, 32u);
  EXPECT_EQ(std::u16string(Header.Name.Start, Header.Name.Length), u"0000");
  EXPECT_EQ(std::u16string(Header.Path.Start, Header.Path.Length), u"00");
  // The header takes 37 characters for GUID, 10 for NAME and 8 for PATH, so End must be index 55,
  // the '&' that opens the block element.
  EXPECT_EQ(Header.End - Text.c_str(), std::ptrdiff_t(kZeroHeader.size()));
}

TEST(ConfigHeaderTest, RefusesBrokenHeadersWhereTheyBreak) {
  struct Case {
    std::u16string Text;
    size_t ErrorAt;
  };
  // ErrorAt marks the start of the refused field, not the bad character. A NAME of two digits
  // fails at 37, the '&' after the GUID digits, and a PATH of one digit fails at 47. Text that
  // stops right after the GUID reports 0.
  const std::vector<Case> Cases = {
      {u"GUID=0000", 0},
      {u"GUID=0000000000000000000000000000000g&NAME=&PATH=00", 0},
      {u"GUID=00000000000000000000000000000000", 0},
      {u"GUID=00000000000000000000000000000000&NAME=00&PATH=00", 37},
      {u"GUID=00000000000000000000000000000000&NAME=0041&PATH=0", 47},
      {u"GUID=00000000000000000000000000000000&NAME=0041&PATH=", 47},
      {u"GUID=00000000000000000000000000000000&NAME=0041&PATHS=00", 47},
      {u"NAME=0041", 0},
  };
  for (const Case &C : Cases) {
    ConfigHeader Header;
    const CHAR16 *ErrorAt;
    EXPECT_FALSE(Hii::ParseConfigHeader(C.Text.c_str(), Header, &ErrorAt)) << std::string(C.Text.begin(), C.Text.end());
    EXPECT_EQ(size_t(ErrorAt - C.Text.c_str()), C.ErrorAt) << std::string(C.Text.begin(), C.Text.end());
  }
}

TEST(BlockElementTest, ParsesNumbersOfAnyLength) {
  struct Case {
    std::u16string Text;
    bool WithValue;
    bool Ok;
    UINTN Offset, Width;
  };
  // Leading zeros do not count towards overflow: twenty digits ending in 10 still give 0x10. The
  // largest offset is accepted with width 1 although their sum wraps to 0, so a successful parse
  // does not prove that the range fits a block.
  const std::vector<Case> Cases = {
      {u"&OFFSET=0&WIDTH=0000000000000DF8", false, true, 0, 0xDF8},
      {u"&OFFSET=00000000000000000010&WIDTH=2&VALUE=abcd", true, true, 0x10, 2},
      {u"&OFFSET=ffffffffffffffff&WIDTH=1", false, true, ~UINTN(0), 1},
      {u"&OFFSET=10000000000000000&WIDTH=1", false, false, 0, 0},  // beyond 64 bits
      {u"&OFFSET=1&WIDTH=0", false, false, 0, 0},
      {u"&OFFSET=&WIDTH=1", false, false, 0, 0},
      {u"&OFFSET=1x&WIDTH=1", false, false, 0, 0},
      {u"&OFFSET=1&WIDTH=1", true, false, 0, 0},  // VALUE missing
      {u"&OFFSET=1&WIDTH=1&VALUE=", true, false, 0, 0},
      {u"&WIDTH=1&OFFSET=1", false, false, 0, 0},
      {u"&GUID=00", false, false, 0, 0},
  };
  for (const Case &C : Cases) {
    BlockElement Element;
    const CHAR16 *Next = nullptr;
    const bool Ok = Hii::ParseBlockElement(C.Text.c_str(), true, C.WithValue, Element, &Next);
    EXPECT_EQ(Ok, C.Ok) << std::string(C.Text.begin(), C.Text.end());
    if (Ok && C.Ok) {
      EXPECT_EQ(Element.OffsetValue, C.Offset);
      EXPECT_EQ(Element.WidthValue, C.Width);
      EXPECT_EQ(*Next, u'\0');
    }
  }
}

TEST(BlockElementTest, ValueDigitsAreTheBlockReversed) {
  struct Case {
    std::u16string Digits;
    UINTN Width;
    std::vector<UINT8> Bytes;  // empty: refused
  };
  // The last two digits make the first byte, so 0102 becomes 02 01. An odd count leaves a single
  // digit for the highest byte, short values are padded with zeros, and three bytes for a width of
  // 2 are refused.
  const std::vector<Case> Cases = {
      {u"0102", 2, {0x02, 0x01}},    {u"102", 2, {0x02, 0x01}}, {u"7", 4, {0x07, 0, 0, 0}},
      {u"AbCd", 3, {0xcd, 0xab, 0}}, {u"010203", 2, {}},
  };
  for (const Case &C : Cases) {
    // The 0xEE fill shows that the padding zeros are really written and not left over from the
    // buffer.
    std::vector<UINT8> Bytes(C.Width, 0xEE);
    const bool Ok = Hii::DecodeValue({C.Digits.c_str(), C.Digits.size()}, Bytes.data(), C.Width);
    EXPECT_EQ(Ok, !C.Bytes.empty());
    if (Ok) {
      EXPECT_EQ(Bytes, C.Bytes);
    }
  }
}

TEST(ConfigSectionTest, SectionsEndAtTheNextGuid) {
  const std::u16string Text = kZeroHeader + u"&OFFSET=0&WIDTH=1&VALUE=00&GUID=11";
  // The header's own GUID has no '&' before it, so the search finds the second one, at index 81.
  // With no further section the end is the terminating NUL.
  EXPECT_EQ(Hii::SectionEnd(Text.c_str()) - Text.c_str(), std::ptrdiff_t(Text.find(u"&GUID=")));
  EXPECT_EQ(*Hii::SectionEnd(kZeroHeader.c_str()), u'\0');
}

}  // namespace
