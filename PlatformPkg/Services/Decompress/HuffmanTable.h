// A canonical Huffman code of the compressed format (code lengths 1 to 16, codes given out in symbol order
// within each length), or a code of one symbol that takes no bits.
#pragma once

#include "BitReader.h"

class HuffmanTable {
 public:
  static constexpr UINT32 kMaxSymbols = 510;
  static constexpr UINT32 kMaxLength = 16;

  // From Count code lengths; FALSE when they do not make a complete prefix code.
  BOOLEAN Build(CONST UINT8 *Lengths, UINT32 Count);
  // A code whose only symbol is Symbol.
  VOID BuildSingle(UINT16 Symbol);
  // The next symbol; FALSE for a bit pattern that no symbol has.
  BOOLEAN Decode(BitReader &Bits, UINT16 *Symbol) const;

 private:
  static constexpr UINT32 kFastBits = 10;

  // Codes of up to kFastBits bits resolve in one look-up; the entry's length 0 sends longer ones on.
  UINT16 mFastSymbol[1u << kFastBits];
  UINT8 mFastLength[1u << kFastBits];
  // Per length: the first code, the number of codes and where its symbols start in mSorted.
  UINT32 mFirst[kMaxLength + 1];
  UINT16 mCount[kMaxLength + 1];
  UINT16 mOffset[kMaxLength + 1];
  UINT16 mSorted[kMaxSymbols];
  BOOLEAN mSingle;
  UINT16 mSingleSymbol;
};
