/*
 * Tests the bounded string functions: copy, append, length, narrowing to 8-bit text and the
 * overlap check behind them. Tables give each failing argument together with its status and the
 * condition it reports. An AssertionCapture lets the call return after the report, so the tests
 * can also check that a refused call leaves the destination unchanged. The bounds count characters
 * including the NUL, which is why a text must be strictly shorter than its bound.
 */
#include <Library/BaseLib.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AssertionCapture.h"

namespace {

// The largest bound accepted, in characters, so Max + 1 is the smallest value refused for being
// too large.
constexpr UINTN Max = _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength;

// Each check reports its assertion, then (as when assertions are off) returns its status,
// leaving the destination as it was.
struct Case {
  const char *Name;
  // Receives a buffer of 8 characters that holds "XYZ"; the bound it passes on may be smaller or
  // deliberately wrong.
  std::function<RETURN_STATUS(CHAR16 *Destination)> Run;
  RETURN_STATUS Status;
  const char *Expression;  // nullptr: no assertion
  const char16_t *Result;  // the destination afterwards
};

TEST(BoundedStrings, StatusOfEachCheck) {
  const CHAR16 *Ten = u"0123456789";
  // Nothing is cut to fit the buffer; only the Length argument shortens a source. For a copy, the
  // shorter of Length and the source counts: 99 with "ab" is 2 and fits in 4, while 4 characters
  // of Ten do not. For an append, the room is DestMax minus the 3 characters present: 6 leaves 3,
  // enough for two more, and 5 leaves 2, which is too little for "ab" and its NUL. A DestMax of 3
  // finds no NUL in "XYZ" and leaves 0, which has its own status.
  const Case Cases[] = {
      {"copy fits", [](CHAR16 *D) { return StrCopyS(D, 5, u"abcd"); }, RETURN_SUCCESS, nullptr, u"abcd"},
      {"copy NULL destination", [](CHAR16 *) { return StrCopyS(nullptr, 5, u"a"); }, RETURN_INVALID_PARAMETER,
       "(Destination != ((void *) 0))", u"XYZ"},
      {"copy NULL source", [](CHAR16 *D) { return StrCopyS(D, 5, nullptr); }, RETURN_INVALID_PARAMETER,
       "(Source != ((void *) 0))", u"XYZ"},
      {"copy DestMax too large", [](CHAR16 *D) { return StrCopyS(D, Max + 1, u"a"); }, RETURN_INVALID_PARAMETER,
       "(DestMax <= (_gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength))", u"XYZ"},
      {"copy DestMax 0", [](CHAR16 *D) { return StrCopyS(D, 0, u"a"); }, RETURN_INVALID_PARAMETER, "(DestMax != 0)",
       u"XYZ"},
      {"copy too long", [](CHAR16 *D) { return StrCopyS(D, 5, u"abcde"); }, RETURN_BUFFER_TOO_SMALL,
       "(DestMax > SourceLen)", u"XYZ"},
      {"copy onto itself", [](CHAR16 *D) { return StrCopyS(D, 8, D); }, RETURN_ACCESS_DENIED,
       "InternalSafeStringNoStrOverlap (Destination, DestMax, (CHAR16 *)Source, SourceLen + 1)", u"XYZ"},
      {"n-copy cuts", [Ten](CHAR16 *D) { return StrnCopyS(D, 4, Ten, 3); }, RETURN_SUCCESS, nullptr, u"012"},
      {"n-copy Length at DestMax", [Ten](CHAR16 *D) { return StrnCopyS(D, 4, Ten, 4); }, RETURN_BUFFER_TOO_SMALL,
       "(DestMax > SourceLen)", u"XYZ"},
      {"n-copy Length large, source short", [](CHAR16 *D) { return StrnCopyS(D, 4, u"ab", 99); }, RETURN_SUCCESS,
       nullptr, u"ab"},
      {"n-copy Length too large", [](CHAR16 *D) { return StrnCopyS(D, 4, u"a", Max + 1); }, RETURN_INVALID_PARAMETER,
       "(Length <= (_gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength))", u"XYZ"},
      {"append fits", [](CHAR16 *D) { return StrAppendS(D, 6, u"ab"); }, RETURN_SUCCESS, nullptr, u"XYZab"},
      {"append too long", [](CHAR16 *D) { return StrAppendS(D, 5, u"ab"); }, RETURN_BUFFER_TOO_SMALL,
       "(CopyLen > SourceLen)", u"XYZ"},
      {"append without NUL", [](CHAR16 *D) { return StrAppendS(D, 3, u"a"); }, RETURN_BAD_BUFFER_SIZE, "(CopyLen != 0)",
       u"XYZ"},
      {"append DestMax 0", [](CHAR16 *D) { return StrAppendS(D, 0, u"a"); }, RETURN_INVALID_PARAMETER, "(DestMax != 0)",
       u"XYZ"},
      {"n-append cuts", [Ten](CHAR16 *D) { return StrnAppendS(D, 6, Ten, 2); }, RETURN_SUCCESS, nullptr, u"XYZ01"},
      {"n-append Length at room", [Ten](CHAR16 *D) { return StrnAppendS(D, 6, Ten, 3); }, RETURN_BUFFER_TOO_SMALL,
       "(CopyLen > SourceLen)", u"XYZ"},
      {"n-append onto itself", [](CHAR16 *D) { return StrnAppendS(D, 8, D, 1); }, RETURN_ACCESS_DENIED,
       "InternalSafeStringNoStrOverlap (Destination, DestMax, (CHAR16 *)Source, SourceLen + 1)", u"XYZ"},
  };
  for (const Case &Each : Cases) {
    // Set up anew for each case, because a successful run changes the text and the next one
    // expects "XYZ". The capture below is per case too, so the reports do not add up.
    CHAR16 Destination[8] = u"XYZ";
    AssertionCapture Capture;
    EXPECT_EQ(Each.Run(Destination), Each.Status) << Each.Name;
    const std::vector<std::string> Expected =
        Each.Expression == nullptr ? std::vector<std::string>{} : std::vector<std::string>{Each.Expression};
    EXPECT_EQ(Capture.Expressions(), Expected) << Each.Name;
    EXPECT_EQ(std::u16string(Destination), Each.Result) << Each.Name;
  }
}

TEST(BoundedStrings, Lengths) {
  // A null string counts as empty, and the second argument caps the result even when the text goes
  // on.
  EXPECT_EQ(StrnLenS(nullptr, 5), 0u);
  EXPECT_EQ(StrnLenS(u"abc", 0), 0u);
  EXPECT_EQ(StrnLenS(u"abc", 2), 2u);
  EXPECT_EQ(StrnLenS(u"abc", 9), 3u);
  EXPECT_EQ(AsciiStrnLenS("abc", 2), 2u);
  EXPECT_EQ(AsciiStrnLenS(nullptr, 2), 0u);
}

TEST(BoundedStrings, AsciiCopyAndNarrowing) {
  CHAR8 Narrow[4] = "xyz";
  // Three characters and the NUL fill the 4 bytes exactly; with a bound of 3 the same text is
  // refused below.
  EXPECT_EQ(AsciiStrCopyS(Narrow, 4, "abc"), RETURN_SUCCESS);
  EXPECT_STREQ(Narrow, "abc");
  {
    AssertionCapture Capture;
    EXPECT_EQ(AsciiStrCopyS(Narrow, 3, "abc"), RETURN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(Narrow, "abc");
  }
  // U+00E9 becomes the single byte 0xE9: the character value is kept as it is, not encoded as
  // UTF-8.
  EXPECT_EQ(StrToAsciiCopyS(u"k\u00E9", Narrow, 4), RETURN_SUCCESS);
  EXPECT_STREQ(Narrow, "k\xE9");
  AssertionCapture Capture;
  EXPECT_EQ(StrToAsciiCopyS(u"abcd", Narrow, 4), RETURN_BUFFER_TOO_SMALL);
  EXPECT_EQ(Capture.Expressions(), std::vector<std::string>{"(DestMax > SourceLen)"});
  // Outside text may hold any character: one beyond a byte is refused without a halt.
  EXPECT_EQ(StrToAsciiCopyS(u"a\u0141", Narrow, 4), RETURN_INVALID_PARAMETER);
  // The "a" ahead of the refused character was not stored either, so the destination is never left
  // half converted.
  EXPECT_STREQ(Narrow, "k\xE9");
  // Still only the report from the oversized copy; the refused character added none.
  EXPECT_EQ(Capture.Reports.size(), 1u);
  alignas(8) CHAR16 Shared[8] = u"abc";
  // The destination begins at the second source character, so writing would overwrite text still
  // to be read.
  EXPECT_EQ(StrToAsciiCopyS(Shared, reinterpret_cast<CHAR8 *>(Shared + 1), 4), RETURN_ACCESS_DENIED);
}

TEST(BoundedStrings, NarrowingChecks) {
  struct NarrowCase {
    const CHAR16 *Source;
    bool NullDestination;
    UINTN DestMax;
    RETURN_STATUS Status;
    const char *Expression;
  };
  // Each row breaks a single rule, so exactly one condition is reported. The last needs 5 bytes
  // with its NUL and has 4.
  const NarrowCase Cases[] = {
      {nullptr, false, 4, RETURN_INVALID_PARAMETER, "(Source != ((void *) 0))"},
      {u"a", true, 4, RETURN_INVALID_PARAMETER, "(Destination != ((void *) 0))"},
      {u"a", false, _gPcd_FixedAtBuild_PcdMaximumAsciiStringLength + 1, RETURN_INVALID_PARAMETER,
       "(DestMax <= (_gPcd_FixedAtBuild_PcdMaximumAsciiStringLength))"},
      {u"a", false, 0, RETURN_INVALID_PARAMETER, "(DestMax != 0)"},
      {u"abcd", false, 4, RETURN_BUFFER_TOO_SMALL, "(DestMax > SourceLen)"},
  };
  for (const NarrowCase &Case : Cases) {
    CHAR8 Narrow[4] = "xyz";
    AssertionCapture Capture;
    EXPECT_EQ(StrToAsciiCopyS(Case.Source, Case.NullDestination ? nullptr : Narrow, Case.DestMax), Case.Status);
    EXPECT_EQ(Capture.Expressions(), std::vector<std::string>{Case.Expression});
    // Narrow must keep its text in every row, including the one where the call gets a null
    // destination instead.
    EXPECT_STREQ(Narrow, "xyz");
  }
}

TEST(BoundedStrings, Overlap) {
  // Left unset on purpose of the check: only the addresses and sizes matter, not the contents.
  CHAR16 Text[10];
  // Ranges that merely touch do not overlap: characters 0 to 1 and 2 to 3 share nothing, while 0
  // to 2 also covers character 2. Sizes are in characters, since 3 bytes from Text would end
  // before Text + 2. The last two calls put the higher range first to show that the order of the
  // arguments does not matter.
  EXPECT_TRUE(InternalSafeStringNoStrOverlap(Text, 2, Text + 2, 2));
  EXPECT_FALSE(InternalSafeStringNoStrOverlap(Text, 3, Text + 2, 2));
  EXPECT_FALSE(InternalSafeStringNoStrOverlap(Text + 2, 1, Text, 3));
  EXPECT_TRUE(InternalSafeStringNoStrOverlap(Text + 2, 1, Text, 2));
}

}  // namespace
