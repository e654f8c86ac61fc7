// SCSI commands and answers: each transfer in the CDB that reaches its blocks, capacities that a disk can
// have (and those it cannot), and sense data of either format read into what the driver must do.
#include <ScsiCommand.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the SCSI helpers from both directions. Commands are built by ScsiCdbTransfer and decoded
// here byte by byte, most significant byte first, to get back the block address and count that
// went in. Capacity and sense answers are laid out by hand and given to the parsers with an
// explicit length, which stands for what the device really sent. Parsed sense then goes on to
// ScsiSenseAction, so a wrong field shows up as a wrong action.
struct TransferCase {
  EFI_LBA Lba;
  UINT32 Blocks;
  UINT8 Length;  // 10 or 16
};

TEST(ScsiCdb, TransfersUseTheShortestFormThatReachesTheirLastBlock) {
  // The 10-byte form has 32 bits for the block address, and the last block decides, not the first.
  // Two blocks from 0xfffffffe end at 0xffffffff and still fit; two from 0xffffffff end at
  // 0x100000000 and need the 16-byte form, although their start would fit.
  const TransferCase Cases[] = {
      {0, 1, 10},          {0xfffffffe, 2, 10},     {0xffffffff, 1, 10},
      {0xffffffff, 2, 16}, {0x100000000ULL, 1, 16}, {0x0123456789abULL, SCSI_MAX_BLOCKS_PER_COMMAND, 16}};
  for (const TransferCase &Case : Cases) {
    for (BOOLEAN Write : {FALSE, TRUE}) {
      SCSI_CDB Cdb;
      ScsiCdbTransfer(&Cdb, Write, Case.Lba, Case.Blocks);
      ASSERT_EQ(Cdb.Length, Case.Length) << Case.Lba;
      UINT64 Lba = 0;
      UINT32 Blocks = 0;
      if (Case.Length == 10) {
        EXPECT_EQ(Cdb.Bytes[0], Write ? SCSI_OP_WRITE10 : SCSI_OP_READ10);
        // The address is in bytes 2 to 5 and the count in bytes 7 and 8; byte 6 between them
        // belongs to neither.
        for (int Index = 2; Index < 6; Index++)
          Lba = Lba << 8 | Cdb.Bytes[Index];
        Blocks = static_cast<UINT32>(Cdb.Bytes[7] << 8 | Cdb.Bytes[8]);
      } else {
        EXPECT_EQ(Cdb.Bytes[0], Write ? SCSI_OP_WRITE16 : SCSI_OP_READ16);
        // Here the address takes eight bytes, 2 to 9, and the count four, 10 to 13.
        for (int Index = 2; Index < 10; Index++)
          Lba = Lba << 8 | Cdb.Bytes[Index];
        for (int Index = 10; Index < 14; Index++)
          Blocks = Blocks << 8 | Cdb.Bytes[Index];
      }
      EXPECT_EQ(Lba, Case.Lba);
      EXPECT_EQ(Blocks, Case.Blocks);
    }
  }
}

// The 8-byte answer: the last block's address, then the block size, both big-endian. A last block
// of 8191 becomes 00 00 1F FF, which means 8192 blocks.
std::vector<UINT8> Capacity10(UINT32 Last, UINT32 BlockSize) {
  return {UINT8(Last >> 24),      UINT8(Last >> 16),      UINT8(Last >> 8),      UINT8(Last),
          UINT8(BlockSize >> 24), UINT8(BlockSize >> 16), UINT8(BlockSize >> 8), UINT8(BlockSize)};
}

TEST(ScsiCapacity, BlockSizesOutsidePowersOfTwoFrom512To64KiBAreRefused) {
  // The refused sizes fail for different reasons: 520 is within the range but no power of two,
  // while 256 and 131072 are powers of two just outside it.
  const struct {
    UINT32 BlockSize;
    bool Valid;
  } Cases[] = {{512, true}, {4096, true}, {65536, true}, {0, false}, {256, false}, {520, false}, {131072, false}};
  for (const auto &Case : Cases) {
    const std::vector<UINT8> Data = Capacity10(8191, Case.BlockSize);
    SCSI_CAPACITY Capacity;
    EXPECT_EQ(ScsiParseCapacity10(Data.data(), 8, &Capacity) != FALSE, Case.Valid) << Case.BlockSize;
    // The last block is filled in even when the block size gets the answer refused.
    EXPECT_EQ(Capacity.LastBlock, 8191u);
  }
  SCSI_CAPACITY Capacity;
  EXPECT_FALSE(ScsiParseCapacity10(Capacity10(8191, 512).data(), 7, &Capacity));
}

TEST(ScsiCapacity, SixteenByteAnswerCarriesPhysicalBlocksAndIsRefusedWhenShortOrEndless) {
  std::vector<UINT8> Data(SCSI_CAPACITY16_LENGTH, 0);
  Data[3] = 0x01;   // last block 2^32
  // The block size occupies bytes 8 to 11, so a 2 in byte 10 is 0x200.
  Data[10] = 0x02;  // 512-byte blocks
  // This byte holds an exponent, not a count: 3 stands for 2^3 = 8 logical blocks.
  Data[13] = 3;     // 8 per physical block
  Data[14] = 0x00;
  Data[15] = 0x05;  // lowest aligned block 5
  SCSI_CAPACITY Capacity;
  ASSERT_TRUE(ScsiParseCapacity16(Data.data(), SCSI_CAPACITY16_LENGTH, &Capacity));
  EXPECT_EQ(Capacity.LastBlock, 0x100000000ULL);
  EXPECT_EQ(Capacity.BlockSize, 512u);
  EXPECT_EQ(Capacity.LogicalBlocksPerPhysicalBlock, 8u);
  EXPECT_EQ(Capacity.LowestAlignedLba, 5u);
  // Fourteen bytes end with the exponent in byte 13, the least that is accepted; the alignment in
  // bytes 14 and 15 then reads as 0 instead of the 5 still in the buffer.
  ASSERT_TRUE(ScsiParseCapacity16(Data.data(), 14, &Capacity));
  EXPECT_EQ(Capacity.LowestAlignedLba, 0u);  // not in so short an answer
  EXPECT_FALSE(ScsiParseCapacity16(Data.data(), 13, &Capacity));
  // A last block of 2^64 - 1 would mean 2^64 blocks, and that count wraps to 0 in 64 bits.
  for (int Index = 0; Index < 8; Index++)
    Data[Index] = 0xff;
  EXPECT_FALSE(ScsiParseCapacity16(Data.data(), SCSI_CAPACITY16_LENGTH, &Capacity));  // no block count fits
}

// Fixed-format sense data: the key in byte 2 and the additional codes in bytes 12 and 13. Byte 7
// counts the bytes that follow it, so 10 declares 18 valid bytes and covers both codes.
std::vector<UINT8> Fixed(UINT8 Key, UINT8 Asc, UINT8 Ascq) {
  std::vector<UINT8> Sense(SCSI_SENSE_LENGTH, 0);
  Sense[0] = 0x70;
  Sense[2] = Key;
  Sense[7] = 10;
  Sense[12] = Asc;
  Sense[13] = Ascq;
  return Sense;
}

TEST(ScsiSense, EachConditionLeadsToItsAction) {
  // The key alone does not settle the action. Key 2 with code 04/01 is worth a retry, 04/02 is an
  // error and 3a/00 means no medium; key 5 likewise divides into unsupported and error.
  const struct {
    UINT8 Key, Asc, Ascq;
    SCSI_SENSE_ACTION Action;
  } Cases[] = {
      {0x0, 0x00, 0x00, SCSI_SENSE_ACTION::Done},        {0x1, 0x18, 0x00, SCSI_SENSE_ACTION::Done},
      {0x6, 0x29, 0x00, SCSI_SENSE_ACTION::Retry},       {0x6, 0x28, 0x00, SCSI_SENSE_ACTION::MediaChanged},
      {0x2, 0x3a, 0x00, SCSI_SENSE_ACTION::NoMedia},     {0x2, 0x04, 0x01, SCSI_SENSE_ACTION::Retry},
      {0x2, 0x04, 0x02, SCSI_SENSE_ACTION::DeviceError}, {0x7, 0x27, 0x00, SCSI_SENSE_ACTION::WriteProtected},
      {0x5, 0x20, 0x00, SCSI_SENSE_ACTION::Unsupported}, {0x5, 0x21, 0x00, SCSI_SENSE_ACTION::DeviceError},
      {0x3, 0x11, 0x00, SCSI_SENSE_ACTION::DeviceError}, {0xb, 0x47, 0x00, SCSI_SENSE_ACTION::Retry},
  };
  for (const auto &Case : Cases) {
    const std::vector<UINT8> Data = Fixed(Case.Key, Case.Asc, Case.Ascq);
    SCSI_SENSE Sense;
    ASSERT_TRUE(ScsiParseSense(Data.data(), static_cast<UINT32>(Data.size()), &Sense));
    EXPECT_EQ(ScsiSenseAction(&Sense), Case.Action) << int(Case.Key) << "/" << int(Case.Asc);
    // The descriptor format keeps the key and codes together in bytes 1 to 3, and has to lead to
    // the same action as the fixed format.
    const std::vector<UINT8> Descriptor = {0x72, Case.Key, Case.Asc, Case.Ascq, 0, 0, 0, 0};
    ASSERT_TRUE(ScsiParseSense(Descriptor.data(), static_cast<UINT32>(Descriptor.size()), &Sense));
    EXPECT_EQ(ScsiSenseAction(&Sense), Case.Action);
  }
}

TEST(ScsiSense, OnlyTheBytesTheDeviceSentAreRead) {
  SCSI_SENSE Sense;
  std::vector<UINT8> Data = Fixed(0x6, 0x28, 0x00);
  EXPECT_FALSE(ScsiParseSense(Data.data(), 0, &Sense));
  EXPECT_FALSE(ScsiParseSense(Data.data(), 2, &Sense));
  // Thirteen bytes include the first code, 0x28 in byte 12, but not the second in byte 13. The
  // codes count only as a pair, so the first reads as 0 too.
  ASSERT_TRUE(ScsiParseSense(Data.data(), 13, &Sense));  // the key, but not both additional codes
  EXPECT_EQ(Sense.Key, 0x6);
  EXPECT_EQ(Sense.Asc, 0x00);
  // Eight bytes plus 4 make 12 valid ones, indexes 0 to 11. The codes are still in the buffer, but
  // the device has not declared them.
  Data[7] = 4;  // an additional length that stops before the codes
  ASSERT_TRUE(ScsiParseSense(Data.data(), static_cast<UINT32>(Data.size()), &Sense));
  EXPECT_EQ(Sense.Asc, 0x00);
  // Without byte 3 the descriptor format lacks its second code and is refused outright, unlike the
  // fixed format above.
  const UINT8 Descriptor[3] = {0x72, 0x6, 0x28};
  EXPECT_FALSE(ScsiParseSense(Descriptor, sizeof(Descriptor), &Sense));
  // Long enough to be parsed, but response code 0x7f belongs to neither format.
  const UINT8 Vendor[18] = {0x7f, 0, 0x6};
  EXPECT_FALSE(ScsiParseSense(Vendor, sizeof(Vendor), &Sense));
}

}  // namespace
