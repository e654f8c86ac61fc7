/*
 * Checks a bounded ASCII append and a GUID search, covering both what they return and which
 * assertion they report. Failing calls run while an AssertionCapture is alive, so the call carries
 * on after the report and its status, the untouched destination and the recorded condition can all
 * be compared.
 */
#include <Library/BaseBufferLib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AssertionCapture.h"

namespace {

TEST(AsciiStrAppendBounded, AppendsOrRefusesWithTheFailedCondition) {
  // The room left is DestMax minus the existing length, and it must exceed the source length to
  // leave space for the NUL. "A" in 3 leaves 2, enough for "B" but not for "BC". "ABC" in 3 has no
  // NUL within the bound, so the room is 0.
  const struct {
    const char *Existing;
    UINTN DestMax;
    const char *Source;
    RETURN_STATUS Status;
    const char *Result;
    const char *Assertion;
  } Table[] = {
      {"A", 3, "B", RETURN_SUCCESS, "AB", nullptr},
      {"", 1, "", RETURN_SUCCESS, "", nullptr},
      {"A", 3, "BC", RETURN_BUFFER_TOO_SMALL, "A", "(CopyLen > SourceLen)"},
      {"ABC", 3, "D", RETURN_BAD_BUFFER_SIZE, "ABC", "(CopyLen != 0)"},
      {"A", 0, "B", RETURN_INVALID_PARAMETER, "A", "(DestMax != 0)"},
      {"A", 1000001, "B", RETURN_INVALID_PARAMETER, "A",
       "(DestMax <= (_gPcd_FixedAtBuild_PcdMaximumAsciiStringLength))"},
  };
  for (const auto &Case : Table) {
    char Buffer[8] = {};
    std::memcpy(Buffer, Case.Existing, std::strlen(Case.Existing));  // "ABC" stays unterminated in 3 bytes
    AssertionCapture Capture;
    EXPECT_EQ(AsciiStrAppendBounded(Buffer, Case.DestMax, Case.Source), Case.Status) << Case.Existing << Case.Source;
    EXPECT_EQ(std::string(Buffer), Case.Result);
    std::vector<std::string> Expected;
    if (Case.Assertion != nullptr) {
      Expected.push_back(Case.Assertion);
    }
    EXPECT_EQ(Capture.Expressions(), Expected);
  }
}

TEST(AsciiStrAppendBounded, RefusesNullAndOverlap) {
  char Buffer[8] = "AB";
  AssertionCapture Capture;
  EXPECT_EQ(AsciiStrAppendBounded(nullptr, 8, "x"), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(AsciiStrAppendBounded(Buffer, 8, nullptr), RETURN_INVALID_PARAMETER);
  // The source starts inside the 8 bytes given as destination, so the append is refused even
  // though "B" would fit.
  EXPECT_EQ(AsciiStrAppendBounded(Buffer, 8, Buffer + 1), RETURN_ACCESS_DENIED);
  EXPECT_STREQ(Buffer, "AB");
  EXPECT_EQ(Capture.Expressions(),
            (std::vector<std::string>{
                "(Destination != ((void *) 0))", "(Source != ((void *) 0))",
                "InternalSafeStringNoAsciiStrOverlap (Destination, DestMax, (CHAR8 *)Source, SourceLen + 1)"}));
}

TEST(ScanGuidInBuffer, ComparesWholeEntriesOnly) {
  alignas(8) EFI_GUID Table[2] = {{1, 2, 3, {4}}, {5, 6, 7, {8}}};
  EXPECT_EQ(ScanGuidInBuffer(Table, sizeof(Table), &Table[1]), &Table[1]);
  EXPECT_EQ(ScanGuidInBuffer(Table, sizeof(Table), &Table[0]), &Table[0]);
  EFI_GUID Missing = {9, 9, 9, {9}};
  EXPECT_EQ(ScanGuidInBuffer(Table, sizeof(Table), &Missing), nullptr);
  EXPECT_EQ(ScanGuidInBuffer(Table, 0, &Table[0]), nullptr);
  AssertionCapture Capture;
  // 20 bytes hold one whole entry: the second is never compared.
  EXPECT_EQ(ScanGuidInBuffer(Table, 20, &Table[1]), nullptr);
  // An entry takes 16 bytes and 20 & 15 is 4, so the length is reported. The earlier lengths, 32
  // and 0, are whole multiples.
  EXPECT_EQ(Capture.Expressions(), std::vector<std::string>{"(Length & (sizeof (*Guid) - 1)) == 0"});
}

}  // namespace
