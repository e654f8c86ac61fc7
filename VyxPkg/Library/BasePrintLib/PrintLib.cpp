// The engine's entry points that format into a caller's buffer or only count.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

#include "PrintLibInternal.h"

// Flags of 0 select 8-bit format and output, so the size in bytes is also the size in characters.
UINTN EFIAPI AsciiFormat(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString, ...) {
  VA_LIST Marker;
  VA_START(Marker, FormatString);
  const UINTN Written = InternalPrintLibFormatEngine(StartOfBuffer, BufferSize, 0, FormatString, Marker);
  VA_END(Marker);
  return Written;
}

// Takes BufferSize in bytes, while the engine counts characters: 20 bytes become room for 10. The
// variadic UnicodeFormat goes through here and so gets the same alignment checks.
UINTN EFIAPI UnicodeFormatVa(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString,
                             IN VA_LIST Marker) {
  ASSERT_CHAR16_ALIGNED(StartOfBuffer);
  ASSERT_CHAR16_ALIGNED(FormatString);
  return InternalPrintLibFormatEngine(StartOfBuffer, BufferSize / sizeof(CHAR16),
                                      PRINT_FORMAT_UNICODE | PRINT_OUTPUT_UNICODE, FormatString, Marker);
}

UINTN EFIAPI UnicodeFormat(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString, ...) {
  VA_LIST Marker;
  VA_START(Marker, FormatString);
  const UINTN Written = UnicodeFormatVa(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return Written;
}

// Runs the same engine with no buffer, so the count follows the same formatting rules as real
// output. It consumes Marker; a caller that formats afterwards must pass a copy.
UINTN EFIAPI UnicodeFormatLength(IN CONST CHAR16 *FormatString, IN VA_LIST Marker) {
  ASSERT_CHAR16_ALIGNED(FormatString);
  return InternalPrintLibFormatEngine(nullptr, 0, PRINT_FORMAT_UNICODE | PRINT_OUTPUT_UNICODE | PRINT_COUNT_ONLY,
                                      FormatString, Marker);
}

// Takes no size: Buffer must have room for PRINT_VALUE_BUFFER_SIZE characters.
UINTN EFIAPI InternalPrintLibFormat(OUT CHAR8 *Buffer, IN CONST CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  const UINTN Written = InternalPrintLibFormatEngine(Buffer, PRINT_VALUE_BUFFER_SIZE, 0, Format, Marker);
  VA_END(Marker);
  return Written;
}
