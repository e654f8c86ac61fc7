// The generator read back at the format's own byte offsets, independently of the driver's structures.
#include <gtest/gtest.h>

#include "PcdFixture.h"

namespace {

// Builds images from descriptions and reads them back by byte offset, so that a mistake shared by
// the generator and the driver's structures can't cancel itself out. Read puts together a
// little-endian number of up to 8 bytes, so 2C 68 reads as 0x682C, and its at() throws past the
// end instead of returning stray bytes. The tests follow offsets found in the header to the tables
// behind it, then to the SKU records after the image, and finally check the errors for bad
// descriptions.
uint64_t Read(const std::vector<uint8_t> &Bytes, size_t At, size_t Width) {
  uint64_t Value = 0;
  for (size_t Index = 0; Index < Width; Index++) {
    Value |= uint64_t(Bytes.at(At + Index)) << (8 * Index);
  }
  return Value;
}

TEST(PcdGen, HeaderFieldsSitAtTheirOffsets) {
  pcdgen::Images Built = pcdgen::BuildImages(pcdgen::ParseDescription(PlatformTokens()));
  const std::vector<uint8_t> &Dxe = Built.DxeImage;
  EXPECT_EQ(Read(Dxe, 0, 4), 0x3C7D193Cu);
  EXPECT_EQ(Read(Dxe, 4, 2), 0x682Cu);
  EXPECT_EQ(Read(Dxe, 8, 1), 0xA6u);
  EXPECT_EQ(Read(Dxe, 16, 4), 7u);
  EXPECT_EQ(Read(Dxe, 68, 2), 7u);  // local tokens
  EXPECT_EQ(Read(Dxe, 70, 2), 3u);  // Ex tokens
  EXPECT_EQ(Read(Dxe, 72, 2), 3u);  // gSpaceA, gSpaceB, gVarGuid
  EXPECT_EQ(Read(Built.PeiImage, 68, 2), 5u);
  EXPECT_EQ(Read(Built.PeiImage, 70, 2), 2u);
  // The SKU id table: count, then the ids in order.
  size_t Skus = Read(Dxe, 60, 4);
  EXPECT_EQ(Read(Dxe, Skus, 8), 2u);
  EXPECT_EQ(Read(Dxe, Skus + 8, 8), 3u);
  EXPECT_EQ(Read(Dxe, Skus + 16, 8), 5u);
  // The zero-valued UINT64 lives in the zero-initialised part, behind DataLength.
  uint64_t ZeroEnd = Read(Dxe, 20, 4) + Read(Dxe, 36, 4);
  // Bytes 20 and 36 hold DataLength and the size of the zeroed part. The part must have room for
  // the 8-byte value, and its end must fall on an 8-byte boundary.
  EXPECT_GE(Read(Dxe, 36, 4), 8u);
  EXPECT_EQ(ZeroEnd % 8, 0u);
}

TEST(PcdGen, TokenWordsAndExMapFollowTheNumbering) {
  pcdgen::Images Built = pcdgen::BuildImages(pcdgen::ParseDescription(PlatformTokens()));
  const std::vector<uint8_t> &Dxe = Built.DxeImage;
  size_t Words = Read(Dxe, 40, 4);
  struct Expected {
    uint32_t Kind;
    uint32_t DatumType;
  };
  // Plain tokens first in description order, then the Ex tokens.
  const Expected Table[] = {{0, 4}, {0, 8}, {0, 0}, {0x10000000, 0}, {0, 2}, {0x80000000, 4}, {0x90000000, 0}};
  for (size_t Index = 0; Index < std::size(Table); Index++) {
    uint32_t Word = uint32_t(Read(Dxe, Words + 4 * Index, 4));
    // The mask picks the kind bits and the shift below the datum type. Kinds combine: 0x90000000
    // is 0x80000000 with the string bit 0x10000000.
    EXPECT_EQ(Word & 0xD0000000, Table[Index].Kind) << Index;
    EXPECT_EQ((Word >> 24) & 0xF, Table[Index].DatumType) << Index;
  }
  size_t ExMap = Read(Dxe, 44, 4);
  // Map entries are 8 bytes: the Ex number in the first 4, then the token number in 2, which
  // counts across both databases.
  EXPECT_EQ(Read(Dxe, ExMap, 4), 0x101u);
  EXPECT_EQ(Read(Dxe, ExMap + 4, 2), 10u);  // 5 earlier tokens + 4 plain + 1
  EXPECT_EQ(Read(Dxe, ExMap + 8 + 4, 2), 11u);
  EXPECT_EQ(Read(Dxe, ExMap + 16 + 4, 2), 12u);
  // Numbers is indexed from 0 and token numbers start at 1, so index 3 is token 4.
  EXPECT_EQ(Built.Numbers.at(3).Name, "PeiExLong");
  EXPECT_EQ(Built.Numbers.at(3).Number, 4u);
  EXPECT_NE(pcdgen::TokenNumberHeader(Built).find("PcdToken_DxeExHii = 11;"), std::string::npos);
}

TEST(PcdGen, SkuRecordsFollowTheImageAligned) {
  pcdgen::Images Built = pcdgen::BuildImages(pcdgen::ParseDescription(PlatformTokens()));
  const std::vector<uint8_t> &Pei = Built.PeiImage;
  size_t Record = (Read(Pei, 20, 4) + 7) / 8 * 8;
  EXPECT_EQ(Read(Pei, Record, 8), 3u);
  EXPECT_EQ(Read(Pei, Record + 8, 8), 0u);
  EXPECT_EQ(Read(Pei, Record + 16, 4), 24u);  // one entry: PeiByte 0x11 -> 0x33
  EXPECT_EQ(Read(Pei, Record + 20, 4) >> 24, 0x33u);
  // Record is already a multiple of 8 and 24 keeps it so; the rounding matters for records with an
  // even number of entries.
  size_t Next = (Record + 24 + 7) / 8 * 8;
  EXPECT_EQ(Read(Pei, Next, 8), 5u);
  EXPECT_EQ(Read(Pei, Next + 8, 8), 2u);
  // A length of 20 is a record without entries: SKU 5 is written out although it changes nothing
  // here.
  EXPECT_EQ(Read(Pei, Next + 16, 4), 20u);
  // The last record is not padded, so the image ends right behind it.
  EXPECT_EQ(Next + 20, Pei.size());
}

TEST(PcdGen, PeiSkuIsAppliedToTheHandedOverDatabase) {
  std::string Text = PlatformTokens() + "pei-sku 3\n";
  pcdgen::Images Built = pcdgen::BuildImages(pcdgen::ParseDescription(Text));
  EXPECT_EQ(Read(Built.PeiDatabase, 24, 8), 3u);
  // Byte 40 leads to the token words, and the first word, once masked, gives the offset of
  // PeiByte's value.
  size_t Word = Read(Built.PeiDatabase, Read(Built.PeiDatabase, 40, 4), 4);
  EXPECT_EQ(Read(Built.PeiDatabase, Word & 0x20EFFFFF, 1), 0x33u);
  // The image keeps the default 0x11; the SKU's 0x33 goes into the database alone. Both have the
  // same layout, so one offset serves for both.
  EXPECT_EQ(Read(Built.PeiImage, Word & 0x20EFFFFF, 1), 0x11u);
}

TEST(PcdGen, BadDescriptionsNameTheirLine) {
  // Rows with two lines declare their GUID first, so that parsing gets as far as the fault under
  // test.
  const struct {
    const char *Text;
    const char *Message;
  } Table[] = {
      {"guid gA 1234", "line 1: bad GUID"},
      {"token pei gA.X uint8 1", "names an undeclared GUID"},
      {"guid gA 11111111-2222-3333-4444-555555555555\ntoken pei gA.X uint8 0x100",
       "line 2: value '0x100' does not fit"},
      {"guid gA 11111111-2222-3333-4444-555555555555\ntoken dxe gA.X ptr:2 \"abc\"", "exceeds the token's maximum"},
      {"guid gA 11111111-2222-3333-4444-555555555555\ntoken dxe gA.X uint8 1 string", "only pointer tokens"},
      {"guid gA 11111111-2222-3333-4444-555555555555\ntoken dxe gA.X uint8 1 sku4=2", "undeclared SKU"},
      {"token dxe gA.X ptr:4 \"ab", "unterminated quote"},
      {"frobnicate", "unknown line"},
  };
  for (const auto &Case : Table) {
    try {
      pcdgen::ParseDescription(Case.Text);
      // Reached only when the parser accepts the text, which is a failure as well.
      ADD_FAILURE() << Case.Text;
    } catch (const pcdgen::DescriptionError &Error) {
      EXPECT_NE(std::string(Error.what()).find(Case.Message), std::string::npos) << Error.what();
    }
  }
}

}  // namespace
