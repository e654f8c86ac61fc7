// The string-block walker over every block type, and the malformed blocks it must refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StringBlocks.h"

namespace {

// Gives the text as stored in a package: low byte first and NUL-terminated, so "ab" becomes 61 00
// 62 00 00 00. Even an empty text yields two bytes.
std::vector<UINT8> Ucs2(const std::u16string &Text) {
  std::vector<UINT8> Bytes;
  for (char16_t Char : Text + u'\0') {
    Bytes.push_back(UINT8(Char));
    Bytes.push_back(UINT8(Char >> 8));
  }
  return Bytes;
}

// Joins byte runs in order, so a case can mix literal block headers with texts from Ucs2.
std::vector<UINT8> Cat(std::initializer_list<std::vector<UINT8>> Parts) {
  std::vector<UINT8> All;
  for (const auto &Part : Parts) {
    All.insert(All.end(), Part.begin(), Part.end());
  }
  return All;
}

// Each visited item as text: "id:text", "id:font F:text", "id=dup", "ext N".
std::string Walk(const std::vector<UINT8> &Blocks, EFI_STATUS *Status) {
  std::string Out;
  // Neither callback captures anything; both reach Out through the context pointer given as the
  // visitor's last member.
  Hii::StringBlockVisitor Visitor = {[](VOID *Context, const Hii::StringBlockItem &Item) -> EFI_STATUS {
                                       std::string &Text = *static_cast<std::string *>(Context);
                                       Text += std::to_string(Item.Id);
                                       // Duplicates are handled first and return early, because
                                       // they are printed as a link to another id, without
                                       // encoding or size.
                                       if (Item.DuplicateOf != 0) {
                                         Text += "=" + std::to_string(Item.DuplicateOf) + " ";
                                         return EFI_SUCCESS;
                                       }
                                       Text += Item.HasFont ? ":font" + std::to_string(Item.FontId) + ":" : ":";
                                       Text += Item.Encoding == Hii::StringEncoding::Scsu ? "scsu" : "ucs2";
                                       // The size is in bytes with the terminator: "ab" in UCS-2
                                       // shows as 6, "xy" in SCSU as 3.
                                       Text += "/" + std::to_string(Item.TextSize) + " ";
                                       return EFI_SUCCESS;
                                     },
                                     [](VOID *Context, const UINT8 *Block, UINTN Size) -> EFI_STATUS {
                                       *static_cast<std::string *>(Context) +=
                                           "ext" + std::to_string(Block[1]) + "/" + std::to_string(Size) + " ";
                                       return EFI_SUCCESS;
                                     },
                                     &Out};
  *Status = Hii::WalkStringBlocks(Blocks.data(), Blocks.size(), Visitor);
  // Returned on failure too, so a case can check which items were reported before the walker met
  // the bad block.
  return Out;
}

// Items lists what is visited before Status is returned, so a refused case may still have some: a
// missing end block is noticed only after string 1 was delivered.
struct BlocksCase {
  const char *Name;
  std::vector<UINT8> Blocks;
  EFI_STATUS Status;
  std::string Items;
};

// Extended block 0x31 of type 0x40 with a two-byte length of 19: 11 bytes up to the name, then 8
// for "Mon" and its NUL. Its font id is 3, which the string blocks below refer to.
const std::vector<UINT8> kFontBlock = Cat({{0x31, 0x40, 19, 0, 3, 19, 0, 1, 0, 0, 0}, Ucs2(u"Mon")});

// Ids start at 1 and are never stored, only counted. In the skip case "a" takes id 1 and leaves 2
// next; 0x22 skips 3, giving 5; 0x21 skips 0x0100, giving 261; the duplicate of 1 there prints as
// "261=1". Skipping 0xFFFF from id 1 leads to 0x10000, which no string may take.
const BlocksCase kCases[] = {
    {"ucs2 and scsu strings", Cat({{0x14}, Ucs2(u"ab"), {0x10, 'x', 'y', 0}, {0x00}}), EFI_SUCCESS,
     "1:ucs2/6 2:scsu/3 "},
    {"string groups with fonts",
     Cat({kFontBlock,
          {0x17, 3, 2, 0},
          Ucs2(u"a"),
          Ucs2(u""),
          {0x13, 3, 1, 0, 'q', 0},
          {0x15, 3},
          Ucs2(u"z"),
          {0x11, 3, 'w', 0},
          {0x00}}),
     EFI_SUCCESS, "ext64/19 1:font3:ucs2/4 2:font3:ucs2/2 3:font3:scsu/2 4:font3:ucs2/4 5:font3:scsu/2 "},
    {"plain group", Cat({{0x16, 2, 0}, Ucs2(u"a"), Ucs2(u"b"), {0x12, 1, 0, 'c', 0}, {0x00}}), EFI_SUCCESS,
     "1:ucs2/4 2:ucs2/4 3:scsu/2 "},
    {"skips and duplicates", Cat({{0x14}, Ucs2(u"a"), {0x22, 3, 0x21, 0x00, 0x01, 0x20, 1, 0}, {0x00}}), EFI_SUCCESS,
     "1:ucs2/4 261=1 "},
    {"extended blocks of every size",
     {0x30, 0x77, 3, 0x31, 0x78, 5, 0, 9, 0x32, 0x79, 6, 0, 0, 0, 0, 0x00},
     EFI_SUCCESS,
     "ext119/3 ext120/5 ext121/6 "},
    {"only the end", {0x00}, EFI_SUCCESS, ""},
    {"no end block", Cat({{0x14}, Ucs2(u"a")}), EFI_INVALID_PARAMETER, "1:ucs2/4 "},
    {"empty", {}, EFI_INVALID_PARAMETER, ""},
    {"text runs past the package", {0x14, 'a', 0, 'b'}, EFI_INVALID_PARAMETER, ""},
    {"unknown block type", {0x18, 0x00}, EFI_INVALID_PARAMETER, ""},
    {"group count past the package", Cat({{0x16, 3, 0}, Ucs2(u"a"), {0x00}}), EFI_INVALID_PARAMETER, "1:ucs2/4 "},
    {"duplicate of a later id", {0x20, 1, 0, 0x00}, EFI_INVALID_PARAMETER, ""},
    {"duplicate of itself", Cat({{0x14}, Ucs2(u"a"), {0x20, 2, 0, 0x00}}), EFI_INVALID_PARAMETER, "1:ucs2/4 "},
    {"extended length shorter than its header", {0x31, 0x40, 3, 0, 0x00}, EFI_INVALID_PARAMETER, ""},
    {"extended length past the package", {0x32, 0x40, 0xFF, 0, 0, 0, 0x00}, EFI_INVALID_PARAMETER, ""},
    {"ids past 0xFFFF", Cat({{0x21, 0xFF, 0xFF, 0x14}, Ucs2(u"a"), {0x00}}), EFI_INVALID_PARAMETER, ""},
    {"skip beyond the id space", {0x21, 0xFF, 0xFF, 0x22, 2, 0x00}, EFI_INVALID_PARAMETER, ""},
    {"bad scsu", {0x10, 0x0C, 0, 0x00}, EFI_INVALID_PARAMETER, ""},
};

class StringBlocksTest : public testing::TestWithParam<BlocksCase> {};

TEST_P(StringBlocksTest, WalksOrRefuses) {
  EFI_STATUS Status;
  // Walk has to run before the next check, as it is what sets Status. Comparing the items first
  // also shows how far a failed walk got.
  EXPECT_EQ(Walk(GetParam().Blocks, &Status), GetParam().Items);
  EXPECT_EQ(Status, GetParam().Status);
}

INSTANTIATE_TEST_SUITE_P(Blocks, StringBlocksTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BlocksCase> &Info) {
                           std::string Name;
                           for (const char *C = Info.param.Name; *C != '\0'; ++C) {
                             // "ids past 0xFFFF" becomes "ids_past_0xFFFF"; two cases differing
                             // only in punctuation would clash.
                             Name += std::isalnum(static_cast<unsigned char>(*C)) ? *C : '_';
                           }
                           return Name;
                         });

TEST(StringPackageHeader, FindsLanguageAndBlocks) {
  // The fixed part of a string package header is 46 bytes; the language text begins right behind
  // it.
  std::vector<UINT8> Package(46, 0);
  // "fr-FR" fills bytes 46 to 50, its NUL is byte 51, and the end block is byte 52 of 53.
  Package.insert(Package.end(), {'f', 'r', '-', 'F', 'R', 0, 0x00});
  // Both fields are 32-bit little-endian, so writing the low byte is enough for values below 256.
  Package[4] = Package[8] = 52;  // header size and string information offset
  const CHAR8 *Language;
  UINTN Length, BlocksSize;
  const UINT8 *Blocks;
  ASSERT_EQ(Hii::ParseStringPackageHeader(Package.data(), Package.size(), &Language, &Length, &Blocks, &BlocksSize),
            EFI_SUCCESS);
  // Length excludes the NUL, so it is 5 here.
  EXPECT_EQ(std::string(Language, Length), "fr-FR");
  EXPECT_EQ(BlocksSize, 1u);

  // A language that runs into the blocks, or a header beyond the package, is refused.
  for (UINT8 HeaderSize : {UINT8(50), UINT8(60), UINT8(46)}) {
    // The string offset stays 52 while the header size varies: 50 ends before the language's NUL
    // at 51, 60 exceeds the 53-byte package, and 46 leaves no byte for a language.
    Package[4] = HeaderSize;
    EXPECT_EQ(Hii::ParseStringPackageHeader(Package.data(), Package.size(), &Language, &Length, &Blocks, &BlocksSize),
              EFI_INVALID_PARAMETER)
        << int(HeaderSize);
  }
}

}  // namespace
