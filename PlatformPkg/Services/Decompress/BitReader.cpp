/*
 * Refills a 64-bit window one byte at a time, below the bits still unread.
 */
#include "BitReader.h"

BitReader::BitReader(CONST UINT8 *Data, UINT32 Size) : mData(Data), mSize(Size) {}

VOID BitReader::Fill() {
  while (mAvailable <= 56) {
    const UINT64 Byte = mNext < mSize ? mData[mNext] : 0;
    mBits |= Byte << (56 - mAvailable);
    mAvailable += 8;
    mNext++;
  }
}
