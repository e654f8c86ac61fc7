// Number words and their conversions.
#include "ShellFixture.h"

namespace {

using NumberTextTest = ShellFixture;

TEST_F(NumberTextTest, TextToUint64) {
  struct Case {
    const CHAR16 *Text;
    BOOLEAN ForceHex;
    // A failing row still states a value: 99 means the output was left untouched, while an
    // overflow leaves what had accumulated before the digit that did not fit, as
    // 1844674407370955161 for the decimal text ending in 616.
    EFI_STATUS Status;
    UINT64 Value;
  } const Cases[] = {
      {u"0x1F", FALSE, EFI_SUCCESS, 31},
      {u"1F", FALSE, EFI_SUCCESS, 31},
      {u"10", FALSE, EFI_SUCCESS, 10},
      {u"10", TRUE, EFI_SUCCESS, 16},
      {u"x10", FALSE, EFI_INVALID_PARAMETER, 99},
      {u"18446744073709551615", FALSE, EFI_SUCCESS, ~UINT64(0)},
      {u"18446744073709551616", FALSE, EFI_DEVICE_ERROR, 1844674407370955161ULL},
      {u"0x10000000000000000", FALSE, EFI_DEVICE_ERROR, 0x1000000000000000ULL},
      {u"-5", FALSE, EFI_SUCCESS, 0},
      {u"", FALSE, EFI_INVALID_PARAMETER, 99},
      {u"zz", FALSE, EFI_INVALID_PARAMETER, 99},
  };
  for (const Case &C : Cases) {
    // Starting at 99, a number that no row converts to, shows whether the call wrote the output.
    UINT64 Value = 99;
    // The failure message gives the text's length, which narrows down the row.
    EXPECT_EQ(ShellTextToUint64(C.Text, &Value, C.ForceHex, FALSE), C.Status) << std::u16string(C.Text).size();
    EXPECT_EQ(Value, C.Value);
  }
  EXPECT_EQ(ShellTextToUint64(u"12", nullptr, FALSE, FALSE), EFI_NOT_FOUND);
  EXPECT_TRUE(ShellIsValidNumber(u"0x12", FALSE));
  EXPECT_FALSE(ShellIsValidNumber(u"1 2", FALSE));
}

TEST_F(NumberTextTest, TextToUintnStopsAtABlank) {
  EXPECT_EQ(ShellTextToUintn(u"12 34"), 12u);
  EXPECT_EQ(ShellTextToUintn(u"ff"), 255u);
  // Text without a leading digit yields all ones, so this result cannot be told from a real number
  // of that value.
  EXPECT_EQ(ShellTextToUintn(u"zz"), UINTN(-1));
}

TEST_F(NumberTextTest, NumberWords) {
  struct Case {
    // The prefix "0x" alone counts as a number, and "ab" needs ForceHex because bare hex digits
    // are not assumed here, unlike in ShellTextToUint64. A colon passes only with TimeNumbers.
    const CHAR16 *Text;
    BOOLEAN ForceHex, TimeNumbers, Number;
  } const Cases[] = {
      {u"0x", FALSE, FALSE, TRUE},  {u"00", FALSE, FALSE, TRUE},   {u"x1", FALSE, FALSE, FALSE},
      {u"-", FALSE, FALSE, FALSE},  {u"-12", FALSE, FALSE, TRUE},  {u"ab", TRUE, FALSE, TRUE},
      {u"ab", FALSE, FALSE, FALSE}, {u"08:00", FALSE, TRUE, TRUE}, {u"08:00", FALSE, FALSE, FALSE},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(ShellIsNumberText(C.Text, C.ForceHex, FALSE, C.TimeNumbers), C.Number) << std::u16string(C.Text).size();
  }
  EXPECT_FALSE(ShellIsNumberText(nullptr, FALSE, FALSE, FALSE));
}

}  // namespace
