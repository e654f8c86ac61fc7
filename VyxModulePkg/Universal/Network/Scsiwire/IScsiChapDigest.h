// The CHAP answer with MD5 and the hex text that carries CHAP values in login keys.
#pragma once

#include <Uefi.h>

inline constexpr UINT32 ISCSI_CHAP_RESPONSE_SIZE = 16;
inline constexpr UINT32 ISCSI_CHAP_MAX_CHALLENGE = 1024;
inline constexpr UINT32 ISCSI_CHAP_MIN_SECRET = 11;
// "0x", two digits per byte of a 16-byte value, and a NUL.
inline constexpr UINT32 ISCSI_DIGEST_TEXT_SIZE = 2 + 2 * ISCSI_CHAP_RESPONSE_SIZE + 1;

// MD5 over the identifier's low byte, the secret and the challenge. EFI_PROTOCOL_ERROR for a secret shorter
// than ISCSI_CHAP_MIN_SECRET.
EFI_STATUS IscsiChapDigest(IN UINT32 Identifier, IN CONST CHAR8 *Secret, IN UINT32 SecretLength,
                           IN CONST UINT8 *Challenge, IN UINT32 ChallengeLength, OUT UINT8 *Response);

// "0x" and 32 upper-case hex digits of Bytes (16 of them), with a NUL. EFI_BUFFER_TOO_SMALL (and
// *TextLength = ISCSI_DIGEST_TEXT_SIZE) when *TextLength is less.
EFI_STATUS IscsiDigestText(IN CONST UINT8 *Bytes, OUT CHAR8 *Text, IN OUT UINT32 *TextLength);

// The bytes of a hex text with or without a "0x" prefix, read up to the first character that is not a hex
// digit; an odd last digit stands alone as the last byte. *Length holds the capacity of Bytes and receives
// the count. More digits than fit: EFI_BUFFER_TOO_SMALL, nothing written past the capacity. No digit at all:
// EFI_INVALID_PARAMETER.
EFI_STATUS IscsiHexTextToBytes(OUT UINT8 *Bytes, IN OUT UINT32 *Length, IN CONST CHAR8 *Text);
