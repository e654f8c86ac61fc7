#include "Decoder.h"

namespace {

constexpr UINT32 kCharLengthSymbols = 510;  // 256 bytes and 254 match lengths
constexpr UINT32 kPositionSymbols = 14;     // distances of up to 13 bits
constexpr UINT32 kCodeLengthSymbols = 19;
constexpr UINT32 kMatchBase = 253;  // symbol 256 is a match of 3 bytes

// The lengths of a position or code-length code: a count, then 3 bits per length with longer ones in
// unary; after the symbol before ZeroRunAfter, 2 bits count zero lengths that follow.
BOOLEAN ReadSmallCode(BitReader &Bits, UINT32 Symbols, UINT32 CountBits, UINT32 ZeroRunAfter, UINT8 *Lengths,
                      HuffmanTable &Table) {
  const UINT32 Count = Bits.Take(CountBits);
  if (Count == 0) {
    const UINT32 Symbol = Bits.Take(CountBits);
    Table.BuildSingle(static_cast<UINT16>(Symbol));
    return Symbol < Symbols;
  }
  if (Count > Symbols) {
    return FALSE;
  }
  UINT32 Index = 0;
  while (Index < Count) {
    UINT32 Length = Bits.Take(3);
    if (Length == 7) {
      while (Bits.Take(1) == 1) {
        if (++Length > HuffmanTable::kMaxLength) {
          return FALSE;
        }
      }
    }
    Lengths[Index++] = static_cast<UINT8>(Length);
    if (Index == ZeroRunAfter) {
      // The run may reach past Count: those lengths are zero anyway.
      for (UINT32 Zeros = Bits.Take(2); Zeros > 0 && Index < Symbols; Zeros--) {
        Lengths[Index++] = 0;
      }
    }
  }
  for (; Index < Symbols; Index++) {
    Lengths[Index] = 0;
  }
  return Table.Build(Lengths, Symbols);
}

// The lengths of the character-and-length code, sent through the code-length code with three run symbols.
BOOLEAN ReadCharLengthCode(BitReader &Bits, DECOMPRESS_SCRATCH *Scratch) {
  const UINT32 Count = Bits.Take(9);
  if (Count == 0) {
    const UINT32 Symbol = Bits.Take(9);
    Scratch->CharLength.BuildSingle(static_cast<UINT16>(Symbol));
    return Symbol < kCharLengthSymbols;
  }
  if (Count > kCharLengthSymbols) {
    return FALSE;
  }
  UINT8 *Lengths = Scratch->Lengths;
  UINT32 Index = 0;
  while (Index < Count) {
    UINT16 Code = 0;
    if (!Scratch->CodeLength.Decode(Bits, &Code)) {
      return FALSE;
    }
    if (Code > 2) {
      Lengths[Index++] = static_cast<UINT8>(Code - 2);
      continue;
    }
    const UINT32 Zeros = Code == 0 ? 1 : Code == 1 ? Bits.Take(4) + 3 : Bits.Take(9) + 20;
    if (Zeros > Count - Index) {
      return FALSE;
    }
    for (UINT32 Zero = 0; Zero < Zeros; Zero++) {
      Lengths[Index++] = 0;
    }
  }
  for (; Index < kCharLengthSymbols; Index++) {
    Lengths[Index] = 0;
  }
  return Scratch->CharLength.Build(Lengths, kCharLengthSymbols);
}

BOOLEAN ReadBlockCodes(BitReader &Bits, DECOMPRESS_SCRATCH *Scratch) {
  return ReadSmallCode(Bits, kCodeLengthSymbols, 5, 3, Scratch->Lengths, Scratch->CodeLength) &&
         ReadCharLengthCode(Bits, Scratch) &&
         ReadSmallCode(Bits, kPositionSymbols, 4, 0, Scratch->Lengths, Scratch->Position);
}

// The distance back to a match's source, 1 to 8192.
BOOLEAN ReadDistance(BitReader &Bits, DECOMPRESS_SCRATCH *Scratch, UINT32 *Distance) {
  UINT16 Width = 0;
  if (!Scratch->Position.Decode(Bits, &Width)) {
    return FALSE;
  }
  const UINT32 Value = Width <= 1 ? Width : (1u << (Width - 1)) + Bits.Take(Width - 1);
  *Distance = Value + 1;
  return TRUE;
}

}  // namespace

EFI_STATUS DecodeStream(IN CONST UINT8 *Stream, IN UINT32 StreamSize, OUT UINT8 *Destination OPTIONAL, IN UINT32 Size,
                        IN DECOMPRESS_SCRATCH *Scratch) {
  BitReader Bits(Stream, StreamSize);
  UINT32 Written = 0;
  UINT32 BlockLeft = 0;
  while (Written < Size) {
    if (BlockLeft == 0) {
      // Past the end only zero bits are left, which would read as empty blocks for ever.
      if (Bits.AtEnd()) {
        return EFI_INVALID_PARAMETER;
      }
      BlockLeft = Bits.Take(16);
      if (!ReadBlockCodes(Bits, Scratch)) {
        return EFI_INVALID_PARAMETER;
      }
      continue;
    }
    BlockLeft--;
    UINT16 Symbol = 0;
    if (!Scratch->CharLength.Decode(Bits, &Symbol)) {
      return EFI_INVALID_PARAMETER;
    }
    if (Symbol < 256) {
      if (Destination != nullptr) {
        Destination[Written] = static_cast<UINT8>(Symbol);
      }
      Written++;
      continue;
    }
    const UINT32 Length = Symbol - kMatchBase;
    UINT32 Distance = 0;
    if (!ReadDistance(Bits, Scratch, &Distance) || Distance > Written || Length > Size - Written) {
      return EFI_INVALID_PARAMETER;
    }
    if (Destination != nullptr) {
      // Byte by byte: a match may overlap the bytes it produces.
      for (UINT32 Index = 0; Index < Length; Index++) {
        Destination[Written + Index] = Destination[Written + Index - Distance];
      }
    }
    Written += Length;
  }
  return Bits.Overrun() ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}
