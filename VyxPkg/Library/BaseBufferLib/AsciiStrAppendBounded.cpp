/*
 * Appends one ASCII string to another within a fixed buffer. The checks run from arguments to
 * remaining space to overlap, and the copy comes last, so a refused call leaves the destination
 * unchanged. Each check asserts and then also returns an error.
 */
#include <Library/BaseBufferLib.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

namespace {

// The ranges are half-open, so buffers that merely touch do not overlap.
bool Overlaps(const CHAR8 *First, UINTN FirstSize, const CHAR8 *Second, UINTN SecondSize) {
  return (First <= Second && Second < First + FirstSize) || (Second <= First && First < Second + SecondSize);
}

}  // namespace

RETURN_STATUS EFIAPI AsciiStrAppendBounded(IN OUT CHAR8 *Destination, IN UINTN DestMax, IN CONST CHAR8 *Source) {
  UINTN DestLen = AsciiStrnLenS(Destination, DestMax);
  ASSERT_TEXT(Destination != nullptr, "(Destination != ((void *) 0))");
  ASSERT_TEXT(Source != nullptr, "(Source != ((void *) 0))");
  if (Destination == nullptr || Source == nullptr) {
    return RETURN_INVALID_PARAMETER;
  }
  ASSERT_TEXT(DestMax <= _gPcd_FixedAtBuild_PcdMaximumAsciiStringLength,
              "(DestMax <= (_gPcd_FixedAtBuild_PcdMaximumAsciiStringLength))");
  if (DestMax > _gPcd_FixedAtBuild_PcdMaximumAsciiStringLength) {
    return RETURN_INVALID_PARAMETER;
  }
  ASSERT_TEXT(DestMax != 0, "(DestMax != 0)");
  if (DestMax == 0) {
    return RETURN_INVALID_PARAMETER;
  }
  // Zero means no terminator was found within DestMax.
  UINTN CopyLen = DestMax - DestLen;
  ASSERT_TEXT(CopyLen != 0, "(CopyLen != 0)");
  if (CopyLen == 0) {
    return RETURN_BAD_BUFFER_SIZE;
  }
  UINTN SourceLen = AsciiStrnLenS(Source, CopyLen);
  ASSERT_TEXT(CopyLen > SourceLen, "(CopyLen > SourceLen)");
  // Equality fails because the terminator needs a byte: with DestMax 8 and "abc" present, CopyLen
  // is 5 and four characters fit.
  if (CopyLen <= SourceLen) {
    return RETURN_BUFFER_TOO_SMALL;
  }
  if (Overlaps(Destination, DestMax, Source, SourceLen + 1)) {
    ASSERT_TEXT(false, "InternalSafeStringNoAsciiStrOverlap (Destination, DestMax, (CHAR8 *)Source, SourceLen + 1)");
    return RETURN_ACCESS_DENIED;
  }
  CopyMem(Destination + DestLen, Source, SourceLen);
  Destination[DestLen + SourceLen] = '\0';
  return RETURN_SUCCESS;
}
