// Reads a bit stream most significant bit first. Reads past the end give zero bits (the format's last byte
// may be short), and Overrun tells whether any such bit was consumed.
#pragma once

#include <Uefi.h>

class BitReader {
 public:
  BitReader(CONST UINT8 *Data, UINT32 Size);

  // The next Count bits (Count <= 32) without consuming them.
  UINT32 Peek(UINT32 Count) {
    Fill();
    return static_cast<UINT32>(mBits >> (64 - Count));
  }
  VOID Skip(UINT32 Count) {
    mBits <<= Count;
    mAvailable -= Count;
  }
  UINT32 Take(UINT32 Count) {
    if (Count == 0) {
      return 0;
    }
    const UINT32 Value = Peek(Count);
    Skip(Count);
    return Value;
  }
  // TRUE when every bit of the data has been consumed (or more).
  BOOLEAN AtEnd() const { return Consumed() >= static_cast<UINT64>(mSize) * 8; }
  BOOLEAN Overrun() const { return Consumed() > static_cast<UINT64>(mSize) * 8; }

 private:
  VOID Fill();
  UINT64 Consumed() const { return static_cast<UINT64>(mNext) * 8 - mAvailable; }

  CONST UINT8 *mData;
  UINT32 mSize;
  UINT64 mNext = 0;  // index of the next byte to load, counting the zero bytes past the end
  UINT64 mBits = 0;  // loaded bits, the next one at bit 63
  UINT32 mAvailable = 0;
};
