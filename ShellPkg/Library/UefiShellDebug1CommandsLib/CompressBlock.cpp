// One block of the bit stream: its symbol count, its three codes, then its symbols.
#include "CompressState.h"

using namespace CompressFormat;

namespace {

// The character-and-length lengths that are sent: up to the last one that is not zero.
UINT32 SentCharLengths(CONST COMPRESS_STATE *State) {
  UINT32 Count = kCharLengthSymbols;
  while (Count > 0 && State->CharLengthLen[Count - 1] == 0) {
    Count--;
  }
  return Count;
}

// Walks the sent lengths: Zeros (run) for each run of zero lengths, Length (value) for the others.
template <typename ZeroRun, typename NonZero>
VOID WalkCharLengths(CONST COMPRESS_STATE *State, ZeroRun &&Zeros, NonZero &&Length) {
  const UINT32 Count = SentCharLengths(State);
  // Count stops just past the last length that is not zero, so a run of zeros is followed by
  // another length and Zeros is called before that length's own call.
  for (UINT32 Index = 0; Index < Count;) {
    const UINT32 Value = State->CharLengthLen[Index++];
    if (Value != 0) {
      Length(Value);
      continue;
    }
    UINT32 Run = 1;
    while (Index < Count && State->CharLengthLen[Index] == 0) {
      Index++;
      Run++;
    }
    Zeros(Run);
  }
}

// Counts the code-length symbols that WriteCharLengths will put. The split of the zero runs here
// must match the one there case by case: a symbol put but not counted would have length 0 and
// vanish from the stream.
VOID CountCodeLengthFreq(COMPRESS_STATE *State) {
  UINT32 *Freq = State->CodeLengthFreq;
  for (UINT32 Symbol = 0; Symbol < kCodeLengthSymbols; Symbol++) {
    Freq[Symbol] = 0;
  }
  WalkCharLengths(
      State,
      [Freq](UINT32 Run) {
        if (Run <= 2) {
          Freq[0] += Run;
        } else if (Run <= 18) {
          Freq[1]++;
        } else if (Run == 19) {
          Freq[0]++;
          Freq[1]++;
        } else {
          Freq[2]++;
        }
      },
      [Freq](UINT32 Length) { Freq[Length + 2]++; });
}

VOID PutSmallCode(COMPRESS_STATE *State, UINT32 Symbol) {
  CompressPutBits(State, State->SmallLen[Symbol], State->SmallCode[Symbol]);
}

VOID WriteCharLengths(COMPRESS_STATE *State) {
  CompressPutBits(State, kCharLengthCountBits, SentCharLengths(State));
  WalkCharLengths(
      State,
      [State](UINT32 Run) {
        if (Run <= 2) {
          for (UINT32 Zero = 0; Zero < Run; Zero++) {
            PutSmallCode(State, 0);
          }
        } else if (Run <= 18) {
          PutSmallCode(State, 1);
          // Four bits hold a run of 3 as 0 up to a run of 18 as 15.
          CompressPutBits(State, 4, Run - 3);
        } else if (Run == 19) {
          // A run of 19 is one too long for the 4-bit form and one too short for symbol 2, which
          // starts at 20. It goes out as a single zero and a run of 18 (15 + 3).
          PutSmallCode(State, 0);
          PutSmallCode(State, 1);
          CompressPutBits(State, 4, 15);
        } else {
          PutSmallCode(State, 2);
          // The longest possible run is 509, one less than the 510 symbols, and 509 - 20 = 489
          // still fits in 9 bits.
          CompressPutBits(State, kCharLengthCountBits, Run - 20);
        }
      },
      [State](UINT32 Length) { PutSmallCode(State, Length + 2); });
}

// The lengths of a code-length or position code: 3 bits each, longer than 6 as that many 1 bits less 3 and
// a 0; after the symbol before ZeroRunAfter, 2 bits count the zero lengths that follow up to index 5.
VOID WriteSmallLengths(COMPRESS_STATE *State, UINT32 Count, UINT32 CountBits, UINT32 ZeroRunAfter) {
  while (Count > 0 && State->SmallLen[Count - 1] == 0) {
    Count--;
  }
  CompressPutBits(State, CountBits, Count);
  for (UINT32 Index = 0; Index < Count;) {
    const UINT32 Length = State->SmallLen[Index++];
    if (Length <= 6) {
      CompressPutBits(State, 3, Length);
    } else {
      // Length 7 puts 4 bits of value 14, binary 1110; length 16 puts 13 bits, twelve ones and a
      // 0, which stays within the 16 bits one call may put.
      CompressPutBits(State, Length - 3, (1u << (Length - 3)) - 2);
    }
    // Index has already moved past the length just sent, so it is at least 1 here and a
    // ZeroRunAfter of 0 turns the field off, as the position code needs. With 3, zeros at indexes
    // 3 and 4 before a length at 5 send the count 2, and the loop goes on at 5. The field is sent
    // even when no zero follows.
    if (Index == ZeroRunAfter) {
      const UINT32 First = Index;
      while (Index < 6 && Index < Count && State->SmallLen[Index] == 0) {
        Index++;
      }
      CompressPutBits(State, 2, Index - First);
    }
  }
}

// A code of one symbol is sent as a zero count and the symbol.
VOID WriteSingle(COMPRESS_STATE *State, UINT32 CountBits, UINT32 Symbol) {
  CompressPutBits(State, CountBits, 0);
  CompressPutBits(State, CountBits, Symbol);
}

// The symbol is the bit width of Distance, and the bits below the leading 1 follow as they are.
// Distance 5 (binary 101) puts symbol 3 and then the two bits 01; distances 0 and 1 are told apart
// by symbols 0 and 1 and need no more bits.
VOID PutPosition(COMPRESS_STATE *State, UINT32 Distance) {
  UINT32 Width = 0;
  for (UINT32 Rest = Distance; Rest != 0; Rest >>= 1) {
    Width++;
  }
  PutSmallCode(State, Width);
  if (Width > 1) {
    CompressPutBits(State, Width - 1, Distance);
  }
}

}  // namespace

VOID CompressPutBits(COMPRESS_STATE *State, UINT32 Count, UINT32 Value) {
  // Up to 7 bits wait from earlier calls, so 16 more make at most 23 and fit the 32-bit buffer;
  // bits already written out just shift off the top. A Count of 0 changes nothing, which is how
  // the sole symbol of a code costs no bits.
  State->BitBuffer = (State->BitBuffer << Count) | (Value & ((1u << Count) - 1));
  State->BitCount += Count;
  while (State->BitCount >= 8) {
    State->BitCount -= 8;
    const UINT8 Byte = static_cast<UINT8>(State->BitBuffer >> State->BitCount);
    // The cursor moves on even when the byte has no room, so the final count gives the size
    // needed.
    if (State->DstCursor < State->DstCapacity) {
      State->Dst[State->DstCursor] = Byte;
    }
    State->DstCursor++;
    State->CompressedBytes++;
  }
}

VOID CompressSendBlock(COMPRESS_STATE *State) {
  // The sum of the frequencies is taken as the number of symbols in Block and drives the loop
  // below, so each literal and each match must have been counted exactly once. It is sent in 16
  // bits and must stay below 65536.
  UINT32 Symbols = 0;
  for (UINT32 Symbol = 0; Symbol < kCharLengthSymbols; Symbol++) {
    Symbols += State->CharLengthFreq[Symbol];
  }
  const UINT32 CharRoot =
      CompressMakeCode(kCharLengthSymbols, State->CharLengthFreq, State->CharLengthLen, State->CharLengthCode);
  CompressPutBits(State, 16, Symbols);
  // A root at or above the symbol count is an inner tree node and means a real code was built; a
  // smaller one is the only symbol in use.
  if (CharRoot >= kCharLengthSymbols) {
    CountCodeLengthFreq(State);
    const UINT32 Root = CompressMakeCode(kCodeLengthSymbols, State->CodeLengthFreq, State->SmallLen, State->SmallCode);
    if (Root >= kCodeLengthSymbols) {
      WriteSmallLengths(State, kCodeLengthSymbols, kCodeLengthCountBits, 3);
    } else {
      WriteSingle(State, kCodeLengthCountBits, Root);
    }
    WriteCharLengths(State);
  } else {
    // With one character-and-length symbol no lengths are sent, so the code-length code is given
    // as the single symbol 0, followed by the symbol itself.
    WriteSingle(State, kCodeLengthCountBits, 0);
    WriteSingle(State, kCharLengthCountBits, CharRoot);
  }
  // This overwrites SmallLen and SmallCode, so it must come after WriteCharLengths, which still
  // uses them for the code-length code. A block without matches gives root 0 and is sent as a
  // single symbol 0.
  const UINT32 PositionRoot =
      CompressMakeCode(kPositionSymbols, State->PositionFreq, State->SmallLen, State->SmallCode);
  if (PositionRoot >= kPositionSymbols) {
    WriteSmallLengths(State, kPositionSymbols, kPositionCountBits, 0);
  } else {
    WriteSingle(State, kPositionCountBits, PositionRoot);
  }

  CONST UINT8 *Cursor = State->Block;
  UINT32 Flags = 0;
  for (UINT32 Index = 0; Index < Symbols; Index++) {
    // Every eighth symbol starts with a new flag byte, whose top bit belongs to the first of the
    // group. The bits shifted beyond the low byte do no harm, as just 0x80 is tested.
    Flags = Index % 8 == 0 ? *Cursor++ : Flags << 1;
    if ((Flags & 0x80) == 0) {
      CompressPutBits(State, State->CharLengthLen[*Cursor], State->CharLengthCode[*Cursor]);
      Cursor++;
      continue;
    }
    // A match takes three bytes: its length code, which must not exceed 253 to stay within the 510
    // symbols, then the distance with the high byte first.
    const UINT32 Symbol = Cursor[0] + 256u;
    CompressPutBits(State, State->CharLengthLen[Symbol], State->CharLengthCode[Symbol]);
    PutPosition(State, (static_cast<UINT32>(Cursor[1]) << 8) | Cursor[2]);
    Cursor += 3;
  }
  // The next block counts from zero. The entries past the symbols need no clearing, since
  // CompressMakeCode writes each of them before it reads it.
  for (UINT32 Symbol = 0; Symbol < kCharLengthSymbols; Symbol++) {
    State->CharLengthFreq[Symbol] = 0;
  }
  for (UINT32 Symbol = 0; Symbol < kPositionSymbols; Symbol++) {
    State->PositionFreq[Symbol] = 0;
  }
}
