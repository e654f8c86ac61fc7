// The configuration-string syntax: headers (GUID=…&NAME=…&PATH=…), block elements
// (OFFSET=…&WIDTH=…&VALUE=…), the sections of multi-configuration strings, and their hex forms.
// Parsing only reads the text up to its NUL.
#pragma once

#include <Protocol/DevicePath.h>

#include "Pool.h"

namespace Hii {

struct TextSpan {
  const CHAR16 *Start;
  UINTN Length;
};

struct ConfigHeader {
  TextSpan Guid;      // 32 hex digits
  TextSpan Name;      // 4 hex digits per character
  TextSpan Path;      // 2 hex digits per byte
  const CHAR16 *End;  // just past PATH's digits
};

struct BlockElement {
  const CHAR16 *Start;  // its '&', or its first letter when it opens a string without a header
  TextSpan Offset;
  TextSpan Width;
  TextSpan Value;  // Length 0 when there is no VALUE
  UINTN OffsetValue;
  UINTN WidthValue;
};

bool StartsWith(const CHAR16 *Text, const CHAR16 *Prefix);

// "GUID=…&NAME=…&PATH=…" at Text. On failure *ErrorAt points where the syntax breaks.
bool ParseConfigHeader(const CHAR16 *Text, ConfigHeader &Header, const CHAR16 **ErrorAt);

// One block element at Cursor: "&OFFSET=…&WIDTH=…", then "&VALUE=…" when WithValue. Without
// Ampersand the element starts at "OFFSET=". A zero width or numbers beyond UINTN are refused.
bool ParseBlockElement(const CHAR16 *Cursor, bool Ampersand, bool WithValue, BlockElement &Element,
                       const CHAR16 **Next);

// The start of the next section ("&GUID=") after Text, or its NUL.
const CHAR16 *SectionEnd(const CHAR16 *Text);

// VALUE digits into Width bytes, the last two digits being the first byte. False when they do not fit.
bool DecodeValue(TextSpan Value, UINT8 *Bytes, UINTN Width);
// Hex digits, two per byte, into bytes in order (PATH). False on an odd count or a non-digit.
bool DecodeHexBytes(TextSpan Hex, UINT8 *Bytes, UINTN Size);
// Whether Hex spells Size bytes (two digits each, in order), ignoring case.
bool HexSpellsBytes(TextSpan Hex, const UINT8 *Bytes, UINTN Size);
// Whether Hex spells the UCS-2 text Name (four digits per character), ignoring case.
bool HexSpellsName(TextSpan Hex, const CHAR16 *Name);

// The size of a device path up to and including its end node, when it fits in Limit bytes; else 0.
UINTN DevicePathSizeWithin(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Limit);

// A UCS-2 text grown in pool memory; the first failed allocation makes it Failed for good.
class TextBuilder {
 public:
  explicit TextBuilder(const Pool &P) : mPool(P) {}
  ~TextBuilder() { mPool.Free(mText); }
  TextBuilder(const TextBuilder &) = delete;
  TextBuilder &operator=(const TextBuilder &) = delete;

  VOID Append(const CHAR16 *Text, UINTN Length);
  VOID Append(const CHAR16 *Text);
  VOID Append(TextSpan Span) { Append(Span.Start, Span.Length); }
  // One configuration of a multi-configuration string, after an '&' unless it is the first.
  VOID AppendSection(const CHAR16 *Section);
  VOID AppendHexBytes(const UINT8 *Bytes, UINTN Size);          // in order
  VOID AppendHexBytesReversed(const UINT8 *Bytes, UINTN Size);  // last byte first, as VALUE is
  VOID AppendHexName(const CHAR8 *Name);                        // four digits per character
  bool Failed() const { return mFailed; }
  UINTN Length() const { return mLength; }
  // The NUL-terminated text, handed to the caller; NULL after a failure.
  CHAR16 *Take();

 private:
  bool Reserve(UINTN More);
  VOID AppendHexDigits(UINTN Value, UINTN Digits);

  const Pool &mPool;
  CHAR16 *mText = nullptr;
  UINTN mLength = 0;
  UINTN mCapacity = 0;
  bool mFailed = false;
};

}  // namespace Hii
