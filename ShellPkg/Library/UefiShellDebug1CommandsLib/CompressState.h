// The work areas of one compression: the text window, the match finder's tree, the symbols of the current
// block and the bit output.
#pragma once

#include <Uefi.h>

namespace CompressFormat {

inline constexpr UINT32 kWindowBits = 13;
inline constexpr UINT32 kWindowSize = 1u << kWindowBits;  // 8192
inline constexpr UINT32 kMaxMatch = 256;
inline constexpr UINT32 kThreshold = 3;
inline constexpr UINT32 kCharLengthSymbols = 256 + kMaxMatch - kThreshold + 1;  // 510
inline constexpr UINT32 kCharLengthCountBits = 9;
inline constexpr UINT32 kPositionSymbols = kWindowBits + 1;  // 14
inline constexpr UINT32 kPositionCountBits = 4;
inline constexpr UINT32 kCodeLengthSymbols = 19;
inline constexpr UINT32 kCodeLengthCountBits = 5;
inline constexpr UINT32 kMaxCodeLength = 16;

// Tree nodes: 1 to 8191 internal, 8192 + c the root of strings that start with byte c, and the text
// positions 8192 to 16383 as leaves; 0 is none. Bit 15 of a recorded position marks one to refresh.
inline constexpr UINT16 kNoNode = 0;
inline constexpr UINT16 kStalePosition = 0x8000;
inline constexpr UINT32 kRootNodes = kWindowSize + 256;
inline constexpr UINT32 kLinkedNodes = 2 * kWindowSize;
// Hash heads of the children, after the node links: node q's child by byte c hangs at 16384 plus a 15-bit
// hash of (q, c), so chains stay short on any data; a head's index still fits a 16-bit link.
inline constexpr UINT32 kHashBits = 15;
inline constexpr UINT32 kHashHeads = 1u << kHashBits;
inline constexpr UINT32 kNextLinks = 2 * kWindowSize + kHashHeads;
inline constexpr UINT32 kTextSize = 2 * kWindowSize + kMaxMatch;
// Bytes after the text that word-wide compares may read (they never decide a match).
inline constexpr UINT32 kTextSlack = 8;

inline constexpr UINT32 kBlockBufferFirst = 16384;
inline constexpr UINT32 kBlockBufferLeast = 4096;

}  // namespace CompressFormat

struct COMPRESS_STATE {
  // Input and output.
  CONST UINT8 *Src;
  CONST UINT8 *SrcEnd;
  UINT8 *Dst;
  UINT64 DstCapacity;
  UINT64 DstCursor;  // bytes are stored only below DstCapacity, but all are counted
  UINT64 CompressedBytes;
  UINT32 OriginalBytes;
  UINT32 BitBuffer;
  UINT32 BitCount;  // bits held in BitBuffer, below 8 between calls

  // The window and the match finder.
  UINT8 Text[CompressFormat::kTextSize + CompressFormat::kTextSlack];
  UINT8 Level[CompressFormat::kRootNodes];
  UINT16 ChildCount[CompressFormat::kRootNodes];
  UINT16 Position[CompressFormat::kRootNodes];
  UINT16 Parent[CompressFormat::kLinkedNodes];
  UINT16 Prev[CompressFormat::kLinkedNodes];
  UINT16 Next[CompressFormat::kNextLinks];
  UINT16 FreeNode;
  UINT32 Pos;
  UINT32 Remaining;
  UINT32 MatchLength;
  UINT32 MatchPosition;

  // The current block: symbols in groups of eight behind a flag byte that marks the matches.
  UINT8 *Block;
  UINT32 BlockSize;
  UINT32 BlockUsed;
  UINT32 FlagIndex;
  UINT32 FlagMask;
  UINT32 CharLengthFreq[2 * CompressFormat::kCharLengthSymbols - 1];
  UINT32 PositionFreq[2 * CompressFormat::kPositionSymbols - 1];
  UINT32 CodeLengthFreq[2 * CompressFormat::kCodeLengthSymbols - 1];
  UINT8 CharLengthLen[CompressFormat::kCharLengthSymbols];
  UINT16 CharLengthCode[CompressFormat::kCharLengthSymbols];
  // Shared by the code-length code and the position code, which are never needed at once.
  UINT8 SmallLen[CompressFormat::kCodeLengthSymbols];
  UINT16 SmallCode[CompressFormat::kCodeLengthSymbols];
};

// Puts the low Count bits (Count <= 16) of Value, most significant first.
VOID CompressPutBits(COMPRESS_STATE *State, UINT32 Count, UINT32 Value);
// Codes the block's symbols with codes made for them and empties the block.
VOID CompressSendBlock(COMPRESS_STATE *State);
// Builds a Huffman code over Count symbols of Freq (which needs room for 2 Count - 1 entries); returns the
// root, which is the only symbol when fewer than two occur (that symbol's length stays 0).
UINT32 CompressMakeCode(UINT32 Count, UINT32 *Freq, UINT8 *Lengths, UINT16 *Codes);
