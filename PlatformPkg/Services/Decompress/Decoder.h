// The decoder of the compressed format's bit stream: blocks of literals and matches, each block led by its
// code tables.
#pragma once

#include "HuffmanTable.h"

// The whole state of one decoding; it lives in the caller's scratch buffer.
struct DECOMPRESS_SCRATCH {
  HuffmanTable CharLength;  // bytes 0-255, then match lengths 3-256
  HuffmanTable Position;    // the bit length of a match distance
  HuffmanTable CodeLength;  // the code that sends the lengths of CharLength
  UINT8 Lengths[HuffmanTable::kMaxSymbols];
};

// The header in front of every stream: the stream's size in bytes, then the size of the original data.
inline constexpr UINT32 kCompressedHeaderSize = 8;

// Decodes Size bytes from the stream (which follows the header) into Destination; with Destination NULL it
// only checks that the stream decodes to Size bytes. EFI_INVALID_PARAMETER for a damaged stream.
EFI_STATUS DecodeStream(IN CONST UINT8 *Stream, IN UINT32 StreamSize, OUT UINT8 *Destination OPTIONAL, IN UINT32 Size,
                        IN DECOMPRESS_SCRATCH *Scratch);
