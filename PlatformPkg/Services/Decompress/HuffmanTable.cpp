/*
 * Turns code lengths into a canonical Huffman code and decodes symbols with it. Build must return
 * TRUE, or BuildSingle must have run, before Decode is called. Decode looks short codes up in one
 * step and finds longer ones by their length's first code.
 */
#include "HuffmanTable.h"

BOOLEAN HuffmanTable::Build(CONST UINT8 *Lengths, UINT32 Count) {
  mSingle = FALSE;
  for (UINT32 Length = 0; Length <= kMaxLength; Length++) {
    mCount[Length] = 0;
  }
  for (UINT32 Symbol = 0; Symbol < Count; Symbol++) {
    if (Lengths[Symbol] > kMaxLength) {
      return FALSE;
    }
    mCount[Lengths[Symbol]]++;
  }
  // The code must fill the code space exactly: an over-full one is ambiguous, a short one leaves patterns
  // that decode to nothing (this format sends a lone symbol in its own form).
  UINT32 Space = 0;
  UINT32 Code = 0;
  UINT16 Offset = 0;
  for (UINT32 Length = 1; Length <= kMaxLength; Length++) {
    Space += static_cast<UINT32>(mCount[Length]) << (kMaxLength - Length);
    mFirst[Length] = Code;
    mOffset[Length] = Offset;
    // Lengths 1, 2, 2 give first codes 0 and (0 + 1) << 1 = 2, so the codes are 0, 10 and 11.
    Code = (Code + mCount[Length]) << 1;
    Offset = static_cast<UINT16>(Offset + mCount[Length]);
  }
  if (Space != (1u << kMaxLength)) {
    return FALSE;
  }

  UINT16 Next[kMaxLength + 1];
  for (UINT32 Length = 1; Length <= kMaxLength; Length++) {
    Next[Length] = mOffset[Length];
  }
  // A zero length marks a pattern that belongs to a longer code and sends Decode to its search.
  for (UINT32 Entry = 0; Entry < (1u << kFastBits); Entry++) {
    mFastLength[Entry] = 0;
  }
  for (UINT32 Symbol = 0; Symbol < Count; Symbol++) {
    const UINT32 Length = Lengths[Symbol];
    if (Length == 0) {
      continue;
    }
    const UINT16 Rank = Next[Length]++;
    mSorted[Rank] = static_cast<UINT16>(Symbol);
    if (Length <= kFastBits) {
      const UINT32 SymbolCode = mFirst[Length] + (Rank - mOffset[Length]);
      const UINT32 Shift = kFastBits - Length;
      // A short code claims each fast entry that begins with it, whatever bits follow.
      for (UINT32 Fill = 0; Fill < (1u << Shift); Fill++) {
        mFastSymbol[(SymbolCode << Shift) | Fill] = static_cast<UINT16>(Symbol);
        mFastLength[(SymbolCode << Shift) | Fill] = static_cast<UINT8>(Length);
      }
    }
  }
  return TRUE;
}

// A lone symbol costs no bits: Decode returns it without touching the stream.
VOID HuffmanTable::BuildSingle(UINT16 Symbol) {
  mSingle = TRUE;
  mSingleSymbol = Symbol;
}

BOOLEAN HuffmanTable::Decode(BitReader &Bits, UINT16 *Symbol) const {
  if (mSingle) {
    *Symbol = mSingleSymbol;
    return TRUE;
  }
  const UINT32 Fast = Bits.Peek(kFastBits);
  if (mFastLength[Fast] != 0) {
    *Symbol = mFastSymbol[Fast];
    Bits.Skip(mFastLength[Fast]);
    return TRUE;
  }
  const UINT32 Window = Bits.Peek(kMaxLength);
  for (UINT32 Length = kFastBits + 1; Length <= kMaxLength; Length++) {
    const UINT32 Code = Window >> (kMaxLength - Length);
    // Unsigned arithmetic: a code below the first of its length wraps to a huge value and fails
    // too.
    if (Code - mFirst[Length] < mCount[Length]) {
      *Symbol = mSorted[mOffset[Length] + (Code - mFirst[Length])];
      Bits.Skip(Length);
      return TRUE;
    }
  }
  return FALSE;
}
