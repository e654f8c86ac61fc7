// Formatting into new pool strings and onto the console.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "PrintLibInternal.h"

// Returns a new pool string that the caller must free, or nullptr if allocation fails; String
// itself is neither changed nor freed.
CHAR16 *EFIAPI AppendFormattedStringVa(IN CHAR16 *String OPTIONAL, IN CONST CHAR16 *Format, IN VA_LIST Marker) {
  VA_LIST Counting;
  // The arguments are walked twice, once to count and once to write, so counting uses its own
  // copy.
  VA_COPY(Counting, Marker);
  const UINTN Length = UnicodeFormatLength(Format, Counting);
  VA_END(Counting);
  const UINTN TextSize = (Length + 1) * sizeof(CHAR16);
  // Only one terminator is counted: "ab" plus three formatted characters needs 4 + 8 = 12 bytes.
  const UINTN Size = (String != nullptr ? StrSize(String) - sizeof(CHAR16) : 0) + TextSize;
  auto *Result = static_cast<CHAR16 *>(PoolAlloc(Size));
  if (Result == nullptr) {
    return nullptr;
  }
  // Without a String this makes the result empty, so StrLen below yields 0.
  Result[0] = 0;
  if (String != nullptr) {
    StrCopyS(Result, Size / sizeof(CHAR16), String);
  }
  UnicodeFormatVa(Result + StrLen(Result), TextSize, Format, Marker);
  ASSERT(StrSize(Result) == Size);
  return Result;
}

CHAR16 *EFIAPI AppendFormattedString(IN CHAR16 *String OPTIONAL, IN CONST CHAR16 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  CHAR16 *Result = AppendFormattedStringVa(String, Format, Marker);
  VA_END(Marker);
  return Result;
}

// Returns the number of characters printed, or 0 on any failure. Text is limited to
// PRINT_CON_OUT_CHARACTERS by the buffer.
UINTN EFIAPI PrintToConOut(IN CONST CHAR16 *Format, ...) {
  ASSERT_NOT_NULL(Format);
  ASSERT_CHAR16_ALIGNED(Format);
  ASSERT(gST != nullptr && gST->ConOut != nullptr);
  if (Format == nullptr || gST == nullptr || gST->ConOut == nullptr) {
    return 0;
  }
  constexpr UINTN BufferSize = (PRINT_CON_OUT_CHARACTERS + 1) * sizeof(CHAR16);
  auto *Buffer = static_cast<CHAR16 *>(PoolAlloc(BufferSize));
  ASSERT_NOT_NULL(Buffer);
  if (Buffer == nullptr) {
    return 0;
  }
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Printed = UnicodeFormatVa(Buffer, BufferSize, Format, Marker);
  VA_END(Marker);
  // Empty text is not sent to the console. A failed output only clears the count, so the buffer is
  // still freed below.
  if (Printed != 0 && EFI_ERROR(gST->ConOut->OutputString(gST->ConOut, Buffer))) {
    Printed = 0;
  }
  PoolFree(Buffer);
  return Printed;
}
