// Hex dumps printed and built into strings.
#include <string>
#include <vector>

#include <Library/MemoryAllocationLib.h>

#include "ShellFixture.h"

namespace {

using HexDumpTest = ShellFixture;

TEST_F(HexDumpTest, PrintedLinesOfSixteenBytes) {
  std::vector<UINT8> Bytes;
  // 0x41 to 0x52 is 18 bytes: one full line and two bytes over. The short line is padded so that
  // its text column lines up with the first.
  for (UINT8 Byte = 0x41; Byte <= 0x52; ++Byte) {
    Bytes.push_back(Byte);
  }
  // The arguments are the indent, the starting offset, the size and the data. The offset grows by
  // 16 for the second line, from 0x10 to 0x20.
  ShellPrintHexDump(2, 0x10, Bytes.size(), Bytes.data());
  EXPECT_EQ(TakeOutput(),
            u"  00000010: 41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  *ABCDEFGHIJKLMNOP*\r\n"
            u"  00000020: 51 52                                            *QR*\r\n");
}

TEST_F(HexDumpTest, OffsetKeepsItsLowDigitsAndUnprintableBytesAreDots) {
  const UINT8 Bytes[] = {0x7E, 0x1F, 0x80, 0xFF};
  // Only eight hex digits are shown, so 0x100000010 appears as 00000010. Of the bytes, 0x7E is
  // still printable here; 0x1F, 0x80 and 0xFF are not.
  ShellPrintHexDump(0, UINTN(0x100000010ULL), sizeof(Bytes), Bytes);
  EXPECT_EQ(TakeOutput(), u"00000010: 7E 1F 80 FF                                      *~...*\r\n");
}

TEST_F(HexDumpTest, StringFormIndentsAndStopsPrintablesAtLowerZ) {
  // The string form shows z but turns { and ~ into dots, although the printed form shows ~ as
  // itself.
  const UINT8 Bytes[] = {'z', '{', '~', 'A'};
  CHAR16 *Text = ShellHexDumpToString(nullptr, sizeof(Bytes), Bytes);
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(std::u16string(Text), u"    00000000: 7A 7B 7E 41                                      *z..A*\r\n");
  // The string comes from the pool and belongs to the caller.
  PoolFree(Text);
  // No data gives a null pointer, not an empty string.
  EXPECT_EQ(ShellHexDumpToString(nullptr, 0, Bytes), nullptr);
}

// A '%' of the data is no colour escape: it shows as '.' in both forms, and its bytes still show in hex.
TEST_F(HexDumpTest, PercentSignsOfTheDataAreDots) {
  // %H and %N are the data's bytes here but also spell colour escapes, which would vanish from the
  // text column if they were printed as they are.
  const UINT8 Bytes[] = {'%', 'H', 'i', '%', 'N'};
  ShellPrintHexDump(0, 0, sizeof(Bytes), Bytes);
  EXPECT_EQ(TakeOutput(), u"00000000: 25 48 69 25 4E                                   *.Hi.N*\r\n");
  CHAR16 *Text = ShellHexDumpToString(nullptr, sizeof(Bytes), Bytes);
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(std::u16string(Text), u"    00000000: 25 48 69 25 4E                                   *.Hi.N*\r\n");
  PoolFree(Text);
}

}  // namespace
