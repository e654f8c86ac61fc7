// The checks of the bounded-string functions: each one asserts with its text, then (when
// assertions are off) returns its status.
#pragma once

#include "BaseLibInternals.h"

#define SAFE_STRING_CHECK_TEXT(Expression, Text, Status) \
  do {                                                   \
    ASSERT_TEXT(Expression, Text);                       \
    if (!(Expression)) {                                 \
      return Status;                                     \
    }                                                    \
  } while (false)
#define SAFE_STRING_CHECK(Expression, Status) SAFE_STRING_CHECK_TEXT(Expression, "(" #Expression ")", Status)
#define SAFE_STRING_CHECK_NOT_NULL(Pointer, Status) \
  SAFE_STRING_CHECK_TEXT((Pointer) != nullptr, "(" #Pointer " != ((void *) 0))", Status)

// The parsers' common start: a text of at most the maximum length.
#define SAFE_STRING_CHECK_PARSE_LENGTH(String)                                                                      \
  SAFE_STRING_CHECK_TEXT(SafeString::BoundedLength(String, _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength + 1) <= \
                             _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength,                                      \
                         "(StrnLenS (String, (_gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength) + 1) <= "           \
                         "(_gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength))",                                     \
                         RETURN_INVALID_PARAMETER)

namespace SafeString {

// The length functions under one name, for code shared by the CHAR16 and ASCII forms.
inline UINTN BoundedLength(const CHAR16 *String, UINTN MaxCount) {
  return StrnLenS(String, MaxCount);
}
inline UINTN BoundedLength(const CHAR8 *String, UINTN MaxCount) {
  return AsciiStrnLenS(String, MaxCount);
}

}  // namespace SafeString
