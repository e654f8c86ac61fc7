/*
 * Checks the 64-bit arithmetic helpers, the byte swaps and the unaligned reads and writes against
 * fixed values. Bad arguments are tried under an AssertionCapture, which shows both the report and
 * the value returned after it.
 */
#include <Library/BaseLib.h>

#include <gtest/gtest.h>

#include "AssertionCapture.h"

namespace {

TEST(Arithmetic, DivisionShiftsAndSwaps) {
  UINT32 Remainder = 0;
  // 2^64 - 1 is 18446744073709551615, which leaves the last digit as the remainder.
  EXPECT_EQ(DivU64x32Remainder(~UINT64(0), 10, &Remainder), 1844674407370955161u);
  EXPECT_EQ(Remainder, 5u);
  EXPECT_EQ(DivU64x32(100, 7), 14u);
  EXPECT_EQ(DivU64x64Remainder(~UINT64(0), 0x100000000ULL), 0xFFFFFFFFu);
  EXPECT_EQ(RemU64x32(0x1234567F, 16), 0xFu);
  EXPECT_EQ(MulU64x32(0x100000001ULL, 3), 0x300000003u);
  EXPECT_EQ(PagesToBytes(3), 3u * 4096);
  EXPECT_EQ(LShiftU64(1, 63), 1ULL << 63);
  EXPECT_EQ(RShiftU64(1ULL << 63, 63), 1u);
  EXPECT_EQ(ByteSwap32(0x12345678), 0x78563412u);
  EXPECT_EQ(ByteSwap64(0x0102030405060708ULL), 0x0807060504030201ULL);
}

TEST(Arithmetic, ArgumentAssertions) {
  AssertionCapture Capture;
  EXPECT_EQ(DivU64x32(1, 0), 0u);
  // 65 modulo 64 is 1, hence 1 << 1.
  EXPECT_EQ(LShiftU64(1, 65), 2u);  // with the report released, the count is taken modulo 64
  EXPECT_EQ(Capture.Expressions(), (std::vector<std::string>{"Divisor != 0", "Count < 64"}));
}

TEST(Arithmetic, UnalignedLittleEndian) {
  // The number starts at offset 1 to force an unaligned access. The 0xEE bytes around it show a
  // write that runs past its width.
  UINT8 Bytes[11] = {0xEE, 0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A, 0xEE, 0xEE};
  EXPECT_EQ(UnalignedRead32(Bytes + 1), 0x12345678u);
  EXPECT_EQ(UnalignedRead16(Bytes + 1), 0x5678u);
  EXPECT_EQ(UnalignedRead64(Bytes + 1), 0x9ABCDEF012345678ULL);
  EXPECT_EQ(UnalignedWrite64(Bytes + 1, 0x1122334455667788ULL), 0x1122334455667788ULL);
  EXPECT_EQ(Bytes[1], 0x88);
  EXPECT_EQ(Bytes[8], 0x11);
  EXPECT_EQ(Bytes[9], 0xEE);
  // Bytes 9 to 10 and 3 to 6 do not overlap, so both values can be read back afterwards.
  EXPECT_EQ(UnalignedWrite16(Bytes + 9, 0xABCD), 0xABCD);
  EXPECT_EQ(UnalignedWrite32(Bytes + 3, 0x01020304), 0x01020304u);
  EXPECT_EQ(UnalignedRead16(Bytes + 9), 0xABCD);
  EXPECT_EQ(UnalignedRead32(Bytes + 3), 0x01020304u);
  EXPECT_ASSERTION_UNWINDS(UnalignedRead32(nullptr), "Buffer != ((void *) 0)");
}

}  // namespace
