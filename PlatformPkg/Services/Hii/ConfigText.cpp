/*
 * Parses and writes the text forms used by the configuration code. Parsing works on spans that
 * point into the caller's string, so a ConfigHeader or BlockElement is valid only as long as that
 * string. HexRun and KeywordHex find the digits of an element, and the decoding and comparing
 * functions later turn those spans into bytes or match them without copying. In the other
 * direction TextBuilder grows one pool string; a failed allocation is remembered, so callers can
 * append freely and check once, through Failed or Take.
 */
#include "ConfigText.h"

namespace Hii {
namespace {

int HexValue(CHAR16 Char) {
  if (Char >= u'0' && Char <= u'9') {
    return Char - u'0';
  }
  if (Char >= u'a' && Char <= u'f') {
    return Char - u'a' + 10;
  }
  if (Char >= u'A' && Char <= u'F') {
    return Char - u'A' + 10;
  }
  return -1;
}

// The run of hex digits at Text.
TextSpan HexRun(const CHAR16 *Text) {
  UINTN Length = 0;
  while (HexValue(Text[Length]) >= 0) {
    ++Length;
  }
  return {Text, Length};
}

// After "Keyword", a run of hex digits that ends the element (at '&' or the NUL).
bool KeywordHex(const CHAR16 *&Cursor, const CHAR16 *Keyword, TextSpan &Digits) {
  // On a match Cursor moves even if the element then proves badly ended, so callers that need the
  // old position must save it.
  if (!StartsWith(Cursor, Keyword)) {
    return false;
  }
  Cursor += StrLen(Keyword);
  Digits = HexRun(Cursor);
  Cursor += Digits.Length;
  return *Cursor == u'&' || *Cursor == u'\0';
}

// Refuses an empty run, and a value whose top four bits are in use before another digit is shifted
// in. Leading zeros are harmless: "0010" gives 16.
bool NumberOf(TextSpan Digits, UINTN &Value) {
  Value = 0;
  for (UINTN Index = 0; Index < Digits.Length; ++Index) {
    if (Value > (~UINTN(0) >> 4)) {
      return false;
    }
    Value = (Value << 4) | UINTN(HexValue(Digits.Start[Index]));
  }
  return Digits.Length > 0;
}

constexpr CHAR16 kHexDigits[] = u"0123456789abcdef";

}  // namespace

bool StartsWith(const CHAR16 *Text, const CHAR16 *Prefix) {
  for (; *Prefix != u'\0'; ++Text, ++Prefix) {
    if (*Text != *Prefix) {
      return false;
    }
  }
  return true;
}

// ErrorAt trails Cursor: it stays at Text until GUID is accepted, then moves to the '&' before the
// element being read. A bad NAME is thus reported at the '&' in front of it. NAME may be empty,
// PATH may not.
bool ParseConfigHeader(const CHAR16 *Text, ConfigHeader &Header, const CHAR16 **ErrorAt) {
  const CHAR16 *Cursor = Text;
  *ErrorAt = Cursor;
  if (!KeywordHex(Cursor, u"GUID=", Header.Guid) || Header.Guid.Length != 32 || *Cursor != u'&') {
    return false;
  }
  *ErrorAt = Cursor;
  ++Cursor;
  if (!KeywordHex(Cursor, u"NAME=", Header.Name) || Header.Name.Length % 4 != 0 || *Cursor != u'&') {
    return false;
  }
  *ErrorAt = Cursor;
  ++Cursor;
  if (!KeywordHex(Cursor, u"PATH=", Header.Path) || Header.Path.Length == 0 || Header.Path.Length % 2 != 0) {
    return false;
  }
  Header.End = Cursor;
  return true;
}

// KeywordHex stops on the '&' or NUL after the digits, which is why the later keywords include
// their '&'. *Next is set only on success and can be passed back as Cursor, with Ampersand set, to
// read the following element.
bool ParseBlockElement(const CHAR16 *Cursor, bool Ampersand, bool WithValue, BlockElement &Element,
                       const CHAR16 **Next) {
  Element = {};
  Element.Start = Cursor;
  if (Ampersand && *Cursor++ != u'&') {
    return false;
  }
  if (!KeywordHex(Cursor, u"OFFSET=", Element.Offset) || !NumberOf(Element.Offset, Element.OffsetValue) ||
      !KeywordHex(Cursor, u"&WIDTH=", Element.Width) || !NumberOf(Element.Width, Element.WidthValue) ||
      Element.WidthValue == 0) {
    return false;
  }
  if (WithValue && (!KeywordHex(Cursor, u"&VALUE=", Element.Value) || Element.Value.Length == 0)) {
    return false;
  }
  *Next = Cursor;
  return true;
}

const CHAR16 *SectionEnd(const CHAR16 *Text) {
  for (; *Text != u'\0'; ++Text) {
    if (StartsWith(Text, u"&GUID=")) {
      return Text;
    }
  }
  return Text;
}

// VALUE is one number with its highest digit first, while the bytes run lowest first. "123" into 4
// bytes gives 23 01 00 00: an odd count is allowed and unused bytes become zero. The fit is judged
// by digit count, so "0001" is refused for a width of 1.
bool DecodeValue(TextSpan Value, UINT8 *Bytes, UINTN Width) {
  if ((Value.Length + 1) / 2 > Width) {
    return false;
  }
  for (UINTN Index = 0; Index < Width; ++Index) {
    Bytes[Index] = 0;
  }
  for (UINTN Digit = 0; Digit < Value.Length; ++Digit) {
    const UINTN FromEnd = Value.Length - 1 - Digit;
    const int Nibble = HexValue(Value.Start[Digit]);
    if (Nibble < 0) {
      return false;
    }
    // FromEnd counts digits from the right: halved it selects the byte, and its parity selects the
    // low or high nibble.
    Bytes[FromEnd / 2] = UINT8(Bytes[FromEnd / 2] | (Nibble << (4 * (FromEnd % 2))));
  }
  return true;
}

bool DecodeHexBytes(TextSpan Hex, UINT8 *Bytes, UINTN Size) {
  if (Hex.Length != 2 * Size) {
    return false;
  }
  for (UINTN Index = 0; Index < Size; ++Index) {
    const int High = HexValue(Hex.Start[2 * Index]);
    const int Low = HexValue(Hex.Start[2 * Index + 1]);
    if (High < 0 || Low < 0) {
      return false;
    }
    Bytes[Index] = UINT8((High << 4) | Low);
  }
  return true;
}

bool HexSpellsBytes(TextSpan Hex, const UINT8 *Bytes, UINTN Size) {
  if (Hex.Length != 2 * Size) {
    return false;
  }
  for (UINTN Index = 0; Index < Size; ++Index) {
    // HexValue gives -1 for a non-digit, which equals no nibble, so such text simply fails to
    // match.
    if (HexValue(Hex.Start[2 * Index]) != Bytes[Index] >> 4 ||
        HexValue(Hex.Start[2 * Index + 1]) != (Bytes[Index] & 0xF)) {
      return false;
    }
  }
  return true;
}

bool HexSpellsName(TextSpan Hex, const CHAR16 *Name) {
  if (Hex.Length != 4 * StrLen(Name)) {
    return false;
  }
  // Each group of four digits is one character, highest digit first: "0041" is 'A'.
  for (UINTN Index = 0; Index < Hex.Length; Index += 4) {
    UINTN Char = 0;
    for (UINTN Digit = 0; Digit < 4; ++Digit) {
      Char = (Char << 4) | UINTN(HexValue(Hex.Start[Index + Digit]));
    }
    if (Char != Name[Index / 4]) {
      return false;
    }
  }
  return true;
}

// Reads the node length byte by byte, low byte first, since nodes need not be aligned. A 12-byte
// node followed by the 4-byte end node gives 16. End nodes of another subtype, which separate
// instances, are walked over like ordinary nodes.
UINTN DevicePathSizeWithin(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Limit) {
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Path);
  for (UINTN At = 0; Limit - At >= sizeof(EFI_DEVICE_PATH_PROTOCOL);) {
    const UINTN Length = UINTN(Bytes[At + 2]) | (UINTN(Bytes[At + 3]) << 8);
    // A length below the header size could stop the walk from advancing, and one beyond the rest
    // would make Limit - At wrap around.
    if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || Length > Limit - At) {
      return 0;
    }
    if (Bytes[At] == END_DEVICE_PATH_TYPE && Bytes[At + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return At + Length;
    }
    At += Length;
  }
  return 0;
}

// The extra 1 keeps room for the NUL that Take writes. Capacity doubles from 128 characters: 100
// in use and 60 more need 161, so it becomes 256.
bool TextBuilder::Reserve(UINTN More) {
  if (mFailed) {
    return false;
  }
  if (mLength + More + 1 <= mCapacity) {
    return true;
  }
  UINTN Capacity = mCapacity == 0 ? 128 : mCapacity;
  while (Capacity < mLength + More + 1) {
    Capacity *= 2;
  }
  CHAR16 *Text = static_cast<CHAR16 *>(mPool.Allocate(Capacity * sizeof(CHAR16)));
  if (Text == nullptr) {
    mFailed = true;
    return false;
  }
  if (mText != nullptr) {
    mPool.Copy(Text, mText, mLength * sizeof(CHAR16));
    mPool.Free(mText);
  }
  mText = Text;
  mCapacity = Capacity;
  return true;
}

VOID TextBuilder::Append(const CHAR16 *Text, UINTN Length) {
  if (Reserve(Length)) {
    mPool.Copy(mText + mLength, Text, Length * sizeof(CHAR16));
    mLength += Length;
  }
}

VOID TextBuilder::Append(const CHAR16 *Text) {
  Append(Text, StrLen(Text));
}

VOID TextBuilder::AppendSection(const CHAR16 *Section) {
  if (mLength > 0) {
    Append(u"&");
  }
  Append(Section);
}

// Writes exactly Digits lower-case digits, padded with zeros: 0x1F in four digits is "001f".
// Higher bits of Value are dropped.
VOID TextBuilder::AppendHexDigits(UINTN Value, UINTN Digits) {
  if (Reserve(Digits)) {
    for (UINTN Index = 0; Index < Digits; ++Index) {
      mText[mLength + Index] = kHexDigits[(Value >> (4 * (Digits - 1 - Index))) & 0xF];
    }
    mLength += Digits;
  }
}

VOID TextBuilder::AppendHexBytes(const UINT8 *Bytes, UINTN Size) {
  for (UINTN Index = 0; Index < Size; ++Index) {
    AppendHexDigits(Bytes[Index], 2);
  }
}

// The inverse of DecodeValue: bytes 34 12 become "1234".
VOID TextBuilder::AppendHexBytesReversed(const UINT8 *Bytes, UINTN Size) {
  for (UINTN Index = Size; Index > 0; --Index) {
    AppendHexDigits(Bytes[Index - 1], 2);
  }
}

VOID TextBuilder::AppendHexName(const CHAR8 *Name) {
  for (; *Name != '\0'; ++Name) {
    // Without the cast a signed CHAR8 above 0x7F would be sign-extended, and 0xE9 would come out
    // as "ffe9" instead of "00e9".
    AppendHexDigits(UINT8(*Name), 4);
  }
}

CHAR16 *TextBuilder::Take() {
  // Even an empty builder allocates here, so an empty text is a real string and null means failure
  // alone.
  if (!Reserve(0)) {
    return nullptr;
  }
  mText[mLength] = u'\0';
  CHAR16 *Text = mText;
  // Ownership passes to the caller: clearing mText keeps the destructor from freeing the text and
  // leaves the builder empty.
  mText = nullptr;
  mLength = mCapacity = 0;
  return Text;
}

}  // namespace Hii
