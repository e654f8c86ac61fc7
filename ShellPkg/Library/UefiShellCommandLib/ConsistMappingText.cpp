// The text rules of consistent names: numbers alternate between decimal digits and letters, and hexadecimal
// texts are re-spelt so that a name holds only letters a to y, digits and its prefix.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>

#include "ConsistMapping.h"

namespace {

constexpr UINTN kFormatBufferSize = 4096;
constexpr UINT64 kLetterBase = 25;
// 25^14 exceeds 2^64, so no value needs more letters than that.
constexpr UINTN kMaximumLetters = 14;

// The spelling of one hexadecimal digit; empty for a character that is none.
CONST CHAR16 *HexDigitSpelling(CHAR16 Digit, BOOLEAN AsDigits, CHAR16 (&Room)[2]) {
  UINTN Value = 0;
  if (Digit >= u'0' && Digit <= u'9') {
    Value = Digit - u'0';
  } else if (Digit >= u'a' && Digit <= u'f') {
    Value = Digit - u'a' + 10;
  } else if (Digit >= u'A' && Digit <= u'F') {
    Value = Digit - u'A' + 10;
  } else {
    return u"";
  }
  constexpr CONST CHAR16 *kAsDigits[] = {u"0", u"16", u"2", u"3", u"4", u"5", u"6", u"7",
                                         u"8", u"9", u"10", u"11", u"12", u"13", u"14", u"15"};
  if (AsDigits) {
    return kAsDigits[Value];
  }
  Room[0] = CHAR16(u'a' + Value);
  Room[1] = u'\0';
  return Room;
}

}  // namespace

EFI_STATUS ConsistTextAppendFormat(IN OUT CONSIST_TEXT *Text, IN CONST CHAR16 *Format, ...) {
  CHAR16 *Expanded = static_cast<CHAR16 *>(PoolAllocZero(kFormatBufferSize));
  if (Expanded == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  VA_LIST Marker;
  VA_START(Marker, Format);
  UnicodeFormatVa(Expanded, kFormatBufferSize, Format, Marker);
  VA_END(Marker);
  const UINTN AddedSize = StrSize(Expanded);
  const UINTN NewSize = Text->Str == nullptr ? AddedSize : Text->Size + AddedSize - sizeof(CHAR16);
  CHAR16 *Grown = Text->Str == nullptr ? static_cast<CHAR16 *>(PoolAllocZero(NewSize))
                                       : static_cast<CHAR16 *>(PoolRealloc(Text->Size, NewSize, Text->Str));
  if (Grown != nullptr) {
    StrAppendS(Grown, NewSize / sizeof(CHAR16), Expanded);
    Text->Str = Grown;
    Text->Size = NewSize;
  }
  PoolFree(Expanded);
  return Grown == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

EFI_STATUS ConsistAppendLetters(IN OUT CONSIST_TEXT *Text, IN UINT64 Value) {
  CHAR16 Letters[kMaximumLetters + 1] = {};
  UINTN First = kMaximumLetters;
  do {
    Letters[--First] = CHAR16(u'a' + Value % kLetterBase);
    Value /= kLetterBase;
  } while (Value != 0);
  return ConsistTextAppendFormat(Text, u"%s", &Letters[First]);
}

EFI_STATUS ConsistAppendNumber(IN OUT CONSIST_NAME_STATE *State, IN UINT64 Value) {
  ASSERT_NOT_NULL(State);
  // Unsigned: a 64-bit value at or above 2^63 is a number, not a minus sign and digits.
  const EFI_STATUS Status = State->NextAsDigits ? ConsistTextAppendFormat(&State->SerialText, u"%lu", Value)
                                                : ConsistAppendLetters(&State->SerialText, Value);
  if (!EFI_ERROR(Status)) {
    State->NextAsDigits = !State->NextAsDigits;
  }
  return Status;
}

EFI_STATUS ConsistAppendHexText(IN OUT CONSIST_NAME_STATE *State, IN CONST CHAR16 *Text) {
  ASSERT_NOT_NULL(State);
  ASSERT_NOT_NULL(Text);
  for (; *Text != u'\0'; ++Text) {
    CHAR16 Room[2];
    CONST CHAR16 *Spelling = HexDigitSpelling(*Text, State->NextAsDigits, Room);
    if (Spelling[0] != u'\0') {
      const EFI_STATUS Status = ConsistTextAppendFormat(&State->SerialText, u"%s", Spelling);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
  }
  State->NextAsDigits = !State->NextAsDigits;
  return EFI_SUCCESS;
}
