/*
 * Computes the CHAP answer and converts binary values to and from hex text. The digest runs one
 * MD5 context over three inputs in a fixed order, and a peer that feeds them in another order gets
 * a different result. Both text converters report the size they need through their length argument
 * when the buffer is too small, so a caller can retry.
 */
#include "IScsiChapDigest.h"

#include "IScsiMd5.h"

namespace {

// The value of a hex digit, or -1.
INT32 HexValue(CHAR8 Character) {
  if (Character >= '0' && Character <= '9') {
    return Character - '0';
  }
  if (Character >= 'a' && Character <= 'f') {
    return Character - 'a' + 10;
  }
  if (Character >= 'A' && Character <= 'F') {
    return Character - 'A' + 10;
  }
  return -1;
}

}  // namespace

EFI_STATUS IscsiChapDigest(IN UINT32 Identifier, IN CONST CHAR8 *Secret, IN UINT32 SecretLength,
                           IN CONST UINT8 *Challenge, IN UINT32 ChallengeLength, OUT UINT8 *Response) {
  if (SecretLength < ISCSI_CHAP_MIN_SECRET) {
    return EFI_PROTOCOL_ERROR;
  }
  ISCSI_MD5_CONTEXT Context;
  Md5Initialize(&Context);
  // One byte enters the hash whatever the width of Identifier: 0x1A7 contributes 0xA7.
  const UINT8 IdentifierByte = static_cast<UINT8>(Identifier);
  Md5AddBytes(&Context, &IdentifierByte, 1);
  Md5AddBytes(&Context, Secret, SecretLength);
  Md5AddBytes(&Context, Challenge, ChallengeLength);
  return Md5Finish(&Context, Response);
}

EFI_STATUS IscsiDigestText(IN CONST UINT8 *Bytes, OUT CHAR8 *Text, IN OUT UINT32 *TextLength) {
  if (Bytes == nullptr || Text == nullptr || TextLength == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (*TextLength < ISCSI_DIGEST_TEXT_SIZE) {
    *TextLength = ISCSI_DIGEST_TEXT_SIZE;
    return EFI_BUFFER_TOO_SMALL;
  }
  static constexpr CHAR8 Digits[] = "0123456789ABCDEF";
  Text[0] = '0';
  Text[1] = 'x';
  for (UINT32 Index = 0; Index < ISCSI_CHAP_RESPONSE_SIZE; Index++) {
    // The high nibble comes first: a first byte of 0x3F puts '3' in Text[2] and 'F' in Text[3].
    Text[2 + 2 * Index] = Digits[Bytes[Index] >> 4];
    Text[3 + 2 * Index] = Digits[Bytes[Index] & 0xF];
  }
  Text[ISCSI_DIGEST_TEXT_SIZE - 1] = '\0';
  *TextLength = ISCSI_DIGEST_TEXT_SIZE;
  return EFI_SUCCESS;
}

EFI_STATUS IscsiHexTextToBytes(OUT UINT8 *Bytes, IN OUT UINT32 *Length, IN CONST CHAR8 *Text) {
  if (Bytes == nullptr || Length == nullptr || Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Text += 2;
  }
  UINT32 Digits = 0;
  while (HexValue(Text[Digits]) >= 0) {
    Digits++;
  }
  // Rounds up for an odd digit: "0xABC" has 3 digits and needs 2 bytes.
  const UINT32 Needed = (Digits + 1) / 2;
  if (Digits == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Needed > *Length) {
    *Length = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  for (UINT32 Index = 0; Index < Digits; Index += 2) {
    const INT32 High = HexValue(Text[Index]);
    // Pairs are taken from the left, so "ABC" becomes AB 0C.
    Bytes[Index / 2] = static_cast<UINT8>(Index + 1 < Digits ? High << 4 | HexValue(Text[Index + 1]) : High);
  }
  *Length = Needed;
  return EFI_SUCCESS;
}
