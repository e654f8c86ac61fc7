// Numbers as bounded UCS-2 text.
#include <Library/PrintLib.h>

#include <gtest/gtest.h>

#include <string>

#include "AssertionCapture.h"

namespace {

TEST(ValueToText, Table) {
  struct Case {
    UINTN Flags;
    INT64 Value;
    // Counts the sign: -5 at width 4 becomes -005, three digits behind the minus.
    UINTN Width;
    // In bytes with the terminator: 123 takes four CHAR16s, so 8 is enough and 6 is refused. The
    // 64 used elsewhere is exactly the size of the 32-element Buffer.
    UINTN BufferSize;
    RETURN_STATUS Status;
    std::u16string Text;
  } const Cases[] = {
      {PRINT_COMMA_GROUPS, -1234567, 0, 64, RETURN_SUCCESS, u"-1,234,567"},
      {PRINT_RADIX_HEX | PRINT_ZERO_PAD, 0x2F, 4, 64, RETURN_SUCCESS, u"002F"},
      {PRINT_ZERO_PAD, -5, 4, 64, RETURN_SUCCESS, u"-005"},
      {PRINT_ZERO_PAD, 42, 0, 64, RETURN_SUCCESS, u"42"},  // width 0: no padding
      {PRINT_RADIX_HEX, -1, 0, 64, RETURN_SUCCESS, u"FFFFFFFFFFFFFFFF"},
      {0, 123, 0, 8, RETURN_SUCCESS, u"123"},
      {0, 123, 0, 6, RETURN_BUFFER_TOO_SMALL, u""},
      {PRINT_COMMA_GROUPS, 999, 0, 64, RETURN_SUCCESS, u"999"},
  };
  for (const Case &C : Cases) {
    CHAR16 Buffer[32] = {};
    EXPECT_EQ(UnicodeValueToTextS(Buffer, C.BufferSize, C.Flags, C.Value, C.Width), C.Status) << C.Value;
    if (C.Status == RETURN_SUCCESS) {
      EXPECT_EQ(std::u16string(Buffer), C.Text) << C.Value;
    }
  }
}

TEST(ValueToText, RefusedArgumentsAreReportedBeforeAnythingIsWritten) {
  struct Case {
    UINTN Flags;
    UINTN Width;
    UINTN BufferSize;
  } const Cases[] = {
      {PRINT_RADIX_HEX | PRINT_COMMA_GROUPS, 0, 64},
      {0x02, 0, 64},
      {0, 38, 64},
      {0, 0, 2000002},
  };
  for (const Case &C : Cases) {
    // Only 8 bytes long although the rows announce 64 or more, so each call must be refused before
    // it stores text. A changed first element would show that something was written.
    CHAR16 Buffer[4] = {u'x', 0, 0, 0};
    // The default Continue mode lets the halt return, so the call still delivers its status after
    // the single report.
    AssertionCapture Capture;
    EXPECT_EQ(UnicodeValueToTextS(Buffer, C.BufferSize, C.Flags, 1, C.Width), RETURN_INVALID_PARAMETER);
    EXPECT_EQ(Capture.Reports.size(), 1u);
    EXPECT_EQ(Buffer[0], u'x');
  }
}

}  // namespace
