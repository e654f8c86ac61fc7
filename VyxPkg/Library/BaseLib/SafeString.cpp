// Bounded lengths, copies and appends. Every check runs before anything is written, so a failure
// leaves the destination as it was.
#include "SafeStringInternals.h"

namespace {

using SafeString::BoundedLength;

// Holds what differs between the two character types, so that CopyBounded and AppendBounded can be
// written once: the length limit, the assertion texts and the overlap test.
template <typename CharT>
struct Bounds;

template <>
struct Bounds<CHAR16> {
  static constexpr UINTN Max = _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength;
  static constexpr const CHAR8 *DestMaxText = "(DestMax <= (_gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength))";
  static constexpr const CHAR8 *LengthText = "(Length <= (_gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength))";
  static constexpr const CHAR8 *OverlapText =
      "InternalSafeStringNoStrOverlap (Destination, DestMax, (CHAR16 *)Source, SourceLen + 1)";
  // Both counts are in characters; InternalSafeStringNoStrOverlap turns them into bytes.
  static BOOLEAN NoOverlap(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source, UINTN SourceCount) {
    return InternalSafeStringNoStrOverlap(Destination, DestMax, const_cast<CHAR16 *>(Source), SourceCount);
  }
};

template <>
struct Bounds<CHAR8> {
  static constexpr UINTN Max = _gPcd_FixedAtBuild_PcdMaximumAsciiStringLength;
  static constexpr const CHAR8 *DestMaxText = "(DestMax <= (_gPcd_FixedAtBuild_PcdMaximumAsciiStringLength))";
  static constexpr const CHAR8 *LengthText = "(Length <= (_gPcd_FixedAtBuild_PcdMaximumAsciiStringLength))";
  static constexpr const CHAR8 *OverlapText =
      "!InternalSafeStringIsOverlap (Destination, DestMax, (void *)Source, SourceLen + 1)";
  // A CHAR8 is one byte, so the counts serve as byte sizes unchanged.
  static BOOLEAN NoOverlap(CHAR8 *Destination, UINTN DestMax, const CHAR8 *Source, UINTN SourceCount) {
    return !InternalSafeStringIsOverlap(Destination, DestMax, const_cast<CHAR8 *>(Source), SourceCount);
  }
};

// Writes up to Count characters and then a NUL, so Destination needs room for Count + 1. The
// callers establish that before they call.
template <typename CharT>
VOID CopyCharacters(CharT *Destination, const CharT *Source, UINTN Count) {
  for (UINTN Index = 0; Index < Count && Source[Index] != 0; Index++) {
    *Destination++ = Source[Index];
  }
  *Destination = 0;
}

// Copies at most Length characters; the plain copy passes Length = DestMax.
template <typename CharT>
RETURN_STATUS CopyBounded(CharT *Destination, UINTN DestMax, const CharT *Source, UINTN Length) {
  SAFE_STRING_CHECK_NOT_NULL(Destination, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_NOT_NULL(Source, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_TEXT(DestMax <= Bounds<CharT>::Max, Bounds<CharT>::DestMaxText, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_TEXT(Length <= Bounds<CharT>::Max, Bounds<CharT>::LengthText, RETURN_INVALID_PARAMETER);
  // Without room for even the NUL there is no valid result to write.
  SAFE_STRING_CHECK(DestMax != 0, RETURN_INVALID_PARAMETER);
  // The scan ends at the smaller bound, so a source without a NUL is read no further than that.
  UINTN SourceLen = BoundedLength(Source, DestMax < Length ? DestMax : Length);
  // If Length is below DestMax, Length characters and a NUL fit whatever the source holds.
  // Otherwise the NUL must turn up within DestMax: with DestMax and Length both 4, "abc" has
  // length 3 and passes, while "abcd" gives 4 and is refused rather than cut.
  SAFE_STRING_CHECK_TEXT((Length < DestMax) || (DestMax > SourceLen), "(DestMax > SourceLen)", RETURN_BUFFER_TOO_SMALL);
  SourceLen = SourceLen < Length ? SourceLen : Length;
  // The whole destination buffer counts, not just the part about to be written, so a source lying
  // in its unused tail is refused. The + 1 covers the source's NUL.
  SAFE_STRING_CHECK_TEXT(Bounds<CharT>::NoOverlap(Destination, DestMax, Source, SourceLen + 1),
                         Bounds<CharT>::OverlapText, RETURN_ACCESS_DENIED);
  CopyCharacters(Destination, Source, SourceLen);
  return RETURN_SUCCESS;
}

// Appends at most Length characters; the plain append passes Length = DestMax.
template <typename CharT>
RETURN_STATUS AppendBounded(CharT *Destination, UINTN DestMax, const CharT *Source, UINTN Length) {
  // Runs ahead of the null check, which works because the length functions return 0 for a null
  // string.
  const UINTN DestLen = BoundedLength(Destination, DestMax);
  // The room left, with the place of the current NUL included.
  const UINTN CopyLen = DestMax - DestLen;
  SAFE_STRING_CHECK_NOT_NULL(Destination, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_NOT_NULL(Source, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_TEXT(DestMax <= Bounds<CharT>::Max, Bounds<CharT>::DestMaxText, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_TEXT(Length <= Bounds<CharT>::Max, Bounds<CharT>::LengthText, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK(DestMax != 0, RETURN_INVALID_PARAMETER);
  // No room left means that no NUL was found within DestMax, so the destination has no end to
  // append at.
  SAFE_STRING_CHECK(CopyLen != 0, RETURN_BAD_BUFFER_SIZE);
  UINTN SourceLen = BoundedLength(Source, CopyLen < Length ? CopyLen : Length);
  // The same test as in CopyBounded, against the room left. With DestMax 8 and "hello" in place,
  // CopyLen is 3: "ab" fits, "abc" is refused, but with Length 2 its first two characters are
  // appended.
  SAFE_STRING_CHECK_TEXT((Length < CopyLen) || (CopyLen > SourceLen), "(CopyLen > SourceLen)", RETURN_BUFFER_TOO_SMALL);
  SourceLen = SourceLen < Length ? SourceLen : Length;
  // The existing text lies in the destination range too, so appending a string to itself is
  // refused.
  SAFE_STRING_CHECK_TEXT(Bounds<CharT>::NoOverlap(Destination, DestMax, Source, SourceLen + 1),
                         Bounds<CharT>::OverlapText, RETURN_ACCESS_DENIED);
  // The first new character replaces the old NUL, and CopyCharacters writes a new one at the end.
  CopyCharacters(Destination + DestLen, Source, SourceLen);
  return RETURN_SUCCESS;
}

// A result equal to MaxCount means that no NUL was found in the range; the callers rely on this to
// detect text that is too long.
template <typename CharT>
UINTN LengthWithin(const CharT *String, UINTN MaxCount) {
  if (String == nullptr) {
    return 0;
  }
  UINTN Length = 0;
  // The count is tested before the character is read, so String[MaxCount] is not touched.
  while (Length < MaxCount && String[Length] != 0) {
    Length++;
  }
  return Length;
}

}  // namespace

UINTN EFIAPI StrnLenS(IN CONST CHAR16 *String, IN UINTN MaxCount) {
  ASSERT_CHAR16_ALIGNED(String);
  return LengthWithin(String, MaxCount);
}

UINTN EFIAPI AsciiStrnLenS(IN CONST CHAR8 *String, IN UINTN MaxCount) {
  return LengthWithin(String, MaxCount);
}

RETURN_STATUS EFIAPI StrCopyS(OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source) {
  ASSERT_CHAR16_ALIGNED(Destination);
  ASSERT_CHAR16_ALIGNED(Source);
  // With Length equal to DestMax the source is never shortened: it fits whole or the copy fails.
  return CopyBounded(Destination, DestMax, Source, DestMax);
}

RETURN_STATUS EFIAPI StrnCopyS(OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source, IN UINTN Length) {
  ASSERT_CHAR16_ALIGNED(Destination);
  ASSERT_CHAR16_ALIGNED(Source);
  // A Length below DestMax cuts the source and still succeeds: Length 3 with "abcdef" writes "abc"
  // and a NUL.
  return CopyBounded(Destination, DestMax, Source, Length);
}

RETURN_STATUS EFIAPI StrAppendS(IN OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source) {
  ASSERT_CHAR16_ALIGNED(Destination);
  ASSERT_CHAR16_ALIGNED(Source);
  return AppendBounded(Destination, DestMax, Source, DestMax);
}

// Length limits the characters taken from Source, not the length of the joined text.
RETURN_STATUS EFIAPI StrnAppendS(IN OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source,
                                 IN UINTN Length) {
  ASSERT_CHAR16_ALIGNED(Destination);
  ASSERT_CHAR16_ALIGNED(Source);
  return AppendBounded(Destination, DestMax, Source, Length);
}

RETURN_STATUS EFIAPI AsciiStrCopyS(OUT CHAR8 *Destination, IN UINTN DestMax, IN CONST CHAR8 *Source) {
  return CopyBounded(Destination, DestMax, Source, DestMax);
}

RETURN_STATUS EFIAPI StrToAsciiCopyS(IN CONST CHAR16 *Source, OUT CHAR8 *Destination, IN UINTN DestMax) {
  ASSERT_CHAR16_ALIGNED(Source);
  SAFE_STRING_CHECK_NOT_NULL(Destination, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_NOT_NULL(Source, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK(DestMax <= (_gPcd_FixedAtBuild_PcdMaximumAsciiStringLength), RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK(DestMax != 0, RETURN_INVALID_PARAMETER);
  // Each character becomes one byte, so DestMax bounds the characters to scan as well as the bytes
  // to write.
  const UINTN SourceLen = StrnLenS(Source, DestMax);
  SAFE_STRING_CHECK(DestMax > SourceLen, RETURN_BUFFER_TOO_SMALL);
  SAFE_STRING_CHECK_TEXT(
      !InternalSafeStringIsOverlap(Destination, DestMax, const_cast<CHAR16 *>(Source),
                                   (SourceLen + 1) * sizeof(CHAR16)),
      "!InternalSafeStringIsOverlap (Destination, DestMax, (void *)Source, (SourceLen + 1) * sizeof(CHAR16))",
      RETURN_ACCESS_DENIED);
  // Outside text reaches here: a character that does not fit one byte is refused with a status
  // instead of halting the image, and before anything is written.
  for (UINTN Index = 0; Index < SourceLen; Index++) {
    // 0x00E9 passes and becomes the byte 0xE9; 0x20AC is refused.
    if (Source[Index] >= 0x100) {
      return RETURN_INVALID_PARAMETER;
    }
  }
  for (UINTN Index = 0; Index < SourceLen; Index++) {
    Destination[Index] = static_cast<CHAR8>(Source[Index]);
  }
  Destination[SourceLen] = 0;
  return RETURN_SUCCESS;
}

// Sizes are in bytes. Whichever base is lower, the other must lie at least the lower range's size
// above it; ranges that only touch do not overlap. With First 0x100 and Size1 0x10, a Second of
// 0x10F overlaps and 0x110 does not.
BOOLEAN EFIAPI InternalSafeStringIsOverlap(IN VOID *Base1, IN UINTN Size1, IN VOID *Base2, IN UINTN Size2) {
  const UINTN First = reinterpret_cast<UINTN>(Base1);
  const UINTN Second = reinterpret_cast<UINTN>(Base2);
  // Each subtraction is used only after its comparison has shown that it cannot go below zero.
  return (First >= Second && First - Second < Size2) || (Second >= First && Second - First < Size1);
}

BOOLEAN EFIAPI InternalSafeStringNoStrOverlap(IN CHAR16 *First, IN UINTN FirstCount, IN CHAR16 *Second,
                                              IN UINTN SecondCount) {
  return !InternalSafeStringIsOverlap(First, FirstCount * sizeof(CHAR16), Second, SecondCount * sizeof(CHAR16));
}

RETURN_STATUS EFIAPI AsciiToUnicodeStrS(IN CONST CHAR8 *Source, OUT CHAR16 *Destination, IN UINTN DestMax) {
  ASSERT_CHAR16_ALIGNED(Destination);
  SAFE_STRING_CHECK_NOT_NULL(Destination, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK_NOT_NULL(Source, RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK(DestMax <= (_gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength), RETURN_INVALID_PARAMETER);
  SAFE_STRING_CHECK(DestMax != 0, RETURN_INVALID_PARAMETER);
  const UINTN SourceLen = AsciiStrnLenS(Source, DestMax);
  // A SourceLen equal to DestMax leaves no place for the NUL, or the source has none in that
  // range.
  SAFE_STRING_CHECK(DestMax > SourceLen, RETURN_BUFFER_TOO_SMALL);
  SAFE_STRING_CHECK_TEXT(
      !InternalSafeStringIsOverlap(const_cast<CHAR8 *>(Source), SourceLen + 1, Destination, DestMax * sizeof(CHAR16)),
      "!InternalSafeStringIsOverlap ((void *)Source, SourceLen + 1, Destination, DestMax * sizeof(CHAR16))",
      RETURN_ACCESS_DENIED);
  for (UINTN Index = 0; Index < SourceLen; Index++) {
    // The cast to UINT8 prevents sign extension where CHAR8 is signed: 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    Destination[Index] = static_cast<UINT8>(Source[Index]);
  }
  Destination[SourceLen] = 0;
  return RETURN_SUCCESS;
}
