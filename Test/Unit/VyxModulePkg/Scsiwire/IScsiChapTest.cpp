// The CHAP answer: MD5 against the RFC 1321 suite, the answer against digests from an independent MD5
// (Python's hashlib) also across block boundaries, and the hex text both ways with its bounds.
#include <IScsiChapDigest.h>
#include <IScsiMd5.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Hex(const UINT8 *Bytes, size_t Size) {
  static const char Digits[] = "0123456789abcdef";
  std::string Text;
  for (size_t Index = 0; Index < Size; Index++) {
    Text += Digits[Bytes[Index] >> 4];
    Text += Digits[Bytes[Index] & 0xF];
  }
  return Text;
}

TEST(IscsiMd5, TheRfcSuite) {
  const std::pair<std::string, std::string> Suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto &[Message, Expected] : Suite) {
    ISCSI_MD5_CONTEXT Context;
    Md5Initialize(&Context);
    // In pieces of 7 bytes, so that additions cross the 64-byte blocks.
    for (size_t Offset = 0; Offset < Message.size(); Offset += 7) {
      ASSERT_EQ(Md5AddBytes(&Context, Message.data() + Offset, std::min<size_t>(7, Message.size() - Offset)),
                EFI_SUCCESS);
    }
    UINT8 Digest[16];
    ASSERT_EQ(Md5Finish(&Context, Digest), EFI_SUCCESS);
    EXPECT_EQ(Hex(Digest, 16), Expected) << Message;
    EXPECT_EQ(Md5AddBytes(&Context, "x", 1), EFI_ALREADY_STARTED);
    EXPECT_EQ(Md5Finish(&Context, Digest), EFI_ALREADY_STARTED);
  }
}

TEST(IscsiChapDigest, TheAnswerIsMd5OfIdentifierSecretAndChallenge) {
  UINT8 Challenge[16];
  for (UINT8 Index = 0; Index < 16; Index++) {
    Challenge[Index] = Index;
  }
  UINT8 Response[16];
  ASSERT_EQ(IscsiChapDigest(0x12A, "target-secret-1", 15, Challenge, 16, Response), EFI_SUCCESS);
  EXPECT_EQ(Hex(Response, 16), "2ab41281658a09da0d81d3f741b19ee6");  // only the identifier's low byte counts
  // A secret and a challenge that cross the block boundaries.
  const std::string Secret(70, 'a');
  std::vector<UINT8> Long(200);
  for (size_t Index = 0; Index < Long.size(); Index++) {
    Long[Index] = static_cast<UINT8>(Index * 3);
  }
  ASSERT_EQ(IscsiChapDigest(7, Secret.data(), 70, Long.data(), 200, Response), EFI_SUCCESS);
  EXPECT_EQ(Hex(Response, 16), "6edf656482aead17d5d22ce00def8798");
  EXPECT_EQ(IscsiChapDigest(7, "ten-chars!", 10, Challenge, 16, Response), EFI_PROTOCOL_ERROR);
  EXPECT_EQ(IscsiChapDigest(7, "eleven-char", 11, Challenge, 16, Response), EFI_SUCCESS);
}

TEST(IscsiChapDigest, HexTextBothWaysWithinItsBounds) {
  UINT8 Bytes[16];
  for (UINT8 Index = 0; Index < 16; Index++) {
    Bytes[Index] = static_cast<UINT8>(Index * 17 + 10);
  }
  CHAR8 Text[ISCSI_DIGEST_TEXT_SIZE];
  UINT32 TextLength = 34;
  EXPECT_EQ(IscsiDigestText(Bytes, Text, &TextLength), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(TextLength, 35U);
  ASSERT_EQ(IscsiDigestText(Bytes, Text, &TextLength), EFI_SUCCESS);
  EXPECT_STREQ(Text, "0x0A1B2C3D4E5F708192A3B4C5D6E7F809");

  struct Case {
    const char *Text;
    UINT32 Capacity;
    EFI_STATUS Status;
    std::vector<UINT8> Bytes;
  };
  const Case Cases[] = {
      {"0xABC", 16, EFI_SUCCESS, {0xAB, 0x0C}},      // an odd last digit stands alone
      {"0Xab12-34", 16, EFI_SUCCESS, {0xAB, 0x12}},  // up to the first non-digit
      {"abcd", 16, EFI_SUCCESS, {0xAB, 0xCD}},       // no prefix
      {"0x", 16, EFI_INVALID_PARAMETER, {}},
      {"0x0102030405", 2, EFI_BUFFER_TOO_SMALL, {}},  // more than fits: nothing written past it
  };
  for (const Case &Each : Cases) {
    std::vector<UINT8> Out(Each.Capacity + 4, 0xEE);
    UINT32 Length = Each.Capacity;
    EXPECT_EQ(IscsiHexTextToBytes(Out.data(), &Length, Each.Text), Each.Status) << Each.Text;
    if (Each.Status == EFI_SUCCESS) {
      EXPECT_EQ(std::vector<UINT8>(Out.begin(), Out.begin() + Length), Each.Bytes) << Each.Text;
    }
    if (Each.Status == EFI_BUFFER_TOO_SMALL) {
      EXPECT_EQ(Length, 5U);
    }
    EXPECT_EQ(Out[Each.Capacity], 0xEE) << Each.Text;
  }
}

}  // namespace
