/*
 * Turns raw TCP bytes into a TCP_SEGMENT and back, and tests segments against a receive window.
 * Both directions share the checksum steps: the pseudo-header sum seeds a running 32-bit sum,
 * bytes are added, and folding gives the 16-bit result. Parsing checks lengths and checksum before
 * it fills the segment and reads options; writing sees only the header, so the caller sums the
 * data beforehand.
 */
#include "TcpSegment.h"

#include <Library/BaseMemoryLib.h>

#include "ServiceDriver.h"

UINT32 TcpChecksumAdd(IN UINT32 Sum, IN CONST UINT8 *Bytes, IN UINT32 Length, IN OUT BOOLEAN *Odd) {
  for (UINT32 Index = 0; Index < Length; Index++) {
    Sum += *Odd ? Bytes[Index] : static_cast<UINT32>(Bytes[Index]) << 8;
    *Odd = !*Odd;
    // Folding the carries in early keeps the sum from overflowing 32 bits and leaves the
    // ones'-complement result unchanged.
    if (Sum >= 0x80000000U) {
      Sum = (Sum & 0xFFFF) + (Sum >> 16);
    }
  }
  return Sum;
}

UINT16 TcpChecksumFold(IN UINT32 Sum) {
  // One fold can carry again: 0x1FFFF becomes 0x10000, then 1, and the complement returned is
  // 0xFFFE.
  while ((Sum >> 16) != 0) {
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  return static_cast<UINT16>(~Sum);
}

UINT32 TcpPseudoHeaderSum(IN CONST UINT8 *Source, IN CONST UINT8 *Destination, IN UINT32 Length) {
  return NetRead16(Source) + NetRead16(Source + 2) + NetRead16(Destination) + NetRead16(Destination + 2) +
         TCP_PROTOCOL + (Length >> 16) + (Length & 0xFFFF);
}

namespace {

// Reads the options between the fixed header and the data; FALSE when one runs past them.
BOOLEAN ReadOptions(CONST UINT8 *Options, UINT32 Length, TCP_SEGMENT *Segment) {
  UINT32 Index = 0;
  while (Index < Length) {
    const UINT8 Kind = Options[Index];
    if (Kind == TCP_OPTION_END) {
      return TRUE;
    }
    if (Kind == TCP_OPTION_NOP) {
      Index++;
      continue;
    }
    // The order matters: the length byte is read only once it is known to exist. A length of 0
    // would otherwise leave Index in place and loop forever.
    if (Index + 2 > Length || Options[Index + 1] < 2 || Index + Options[Index + 1] > Length) {
      return FALSE;
    }
    const UINT8 Size = Options[Index + 1];
    // A known option of unexpected size is skipped like an unknown kind, without failing the
    // segment.
    if (Kind == TCP_OPTION_MSS && Size == 4) {
      Segment->Mss = NetRead16(Options + Index + 2);
    } else if (Kind == TCP_OPTION_WINDOW_SCALE && Size == 3) {
      const UINT8 Shift = Options[Index + 2];
      Segment->WindowScale = Shift > TCP_MAX_WINDOW_SCALE ? TCP_MAX_WINDOW_SCALE : Shift;
    }
    Index += Size;
  }
  return TRUE;
}

}  // namespace

BOOLEAN TcpParseSegment(IN CONST UINT8 *Bytes, IN UINT32 Length, IN CONST UINT8 *Source, IN CONST UINT8 *Destination,
                        OUT TCP_SEGMENT *Segment) {
  if (Length < TCP_HEADER_SIZE) {
    return FALSE;
  }
  // The high four bits count 32-bit words, so 0x50 gives 20 bytes and 0xF0 the most, 60.
  const UINT32 HeaderLength = static_cast<UINT32>(Bytes[12] >> 4) * 4;
  if (HeaderLength < TCP_HEADER_SIZE || HeaderLength > Length) {
    return FALSE;
  }
  BOOLEAN Odd = FALSE;
  // The sum takes in the checksum field itself, so an intact segment folds to 0.
  if (TcpChecksumFold(TcpChecksumAdd(TcpPseudoHeaderSum(Source, Destination, Length), Bytes, Length, &Odd)) != 0) {
    return FALSE;
  }
  *Segment = {};
  Segment->SourcePort = NetRead16(Bytes);
  Segment->DestinationPort = NetRead16(Bytes + 2);
  Segment->Seq = NetRead32(Bytes + 4);
  Segment->Ack = NetRead32(Bytes + 8);
  Segment->Flags = Bytes[13] & 0x3F;
  Segment->Window = NetRead16(Bytes + 14);
  // A shift of 0 is a real offer, so absence needs its own mark, set before the options are read.
  Segment->WindowScale = TCP_NO_WINDOW_SCALE;
  Segment->Data = Bytes + HeaderLength;
  Segment->DataLength = Length - HeaderLength;
  return ReadOptions(Bytes + TCP_HEADER_SIZE, HeaderLength - TCP_HEADER_SIZE, Segment);
}

UINT32 TcpWriteHeader(IN CONST TCP_SEGMENT &Segment, IN CONST UINT8 *Source, IN CONST UINT8 *Destination,
                      IN UINT32 DataSum, OUT UINT8 *Header) {
  // The checksum field has to be zero while the header is summed below.
  ZeroMem(Header, TCP_MAX_HEADER_SIZE);
  NetWrite16(Header, Segment.SourcePort);
  NetWrite16(Header + 2, Segment.DestinationPort);
  NetWrite32(Header + 4, Segment.Seq);
  NetWrite32(Header + 8, Segment.Ack);
  Header[13] = Segment.Flags;
  NetWrite16(Header + 14, Segment.Window);
  UINT32 Length = TCP_HEADER_SIZE;
  if (Segment.Mss != 0) {
    Header[Length] = TCP_OPTION_MSS;
    Header[Length + 1] = 4;
    NetWrite16(Header + Length + 2, Segment.Mss);
    Length += 4;
  }
  if (Segment.WindowScale != TCP_NO_WINDOW_SCALE) {
    // The NOP pads this three-byte option to four, as the header length is stored in words. With
    // both options the header is 28 bytes and byte 12 holds 0x70.
    Header[Length] = TCP_OPTION_NOP;
    Header[Length + 1] = TCP_OPTION_WINDOW_SCALE;
    Header[Length + 2] = 3;
    Header[Length + 3] = Segment.WindowScale;
    Length += 4;
  }
  Header[12] = static_cast<UINT8>((Length / 4) << 4);
  BOOLEAN Odd = FALSE;
  UINT32 Sum =
      TcpChecksumAdd(TcpPseudoHeaderSum(Source, Destination, Length + Segment.DataLength), Header, Length, &Odd);
  // The header's length is even, so a data sum started on an even byte can simply be added.
  NetWrite16(Header + 16, TcpChecksumFold(Sum + DataSum));
  return Length;
}

BOOLEAN TcpSegmentAcceptable(IN UINT32 Next, IN UINT32 Window, IN UINT32 Seq, IN UINT32 SequenceLength) {
  if (SequenceLength == 0) {
    // With a closed window an empty segment still passes at exactly Next, so bare acknowledgements
    // get through.
    return Window == 0 ? Seq == Next : TcpSeqLe(Next, Seq) && TcpSeqLt(Seq, Next + Window);
  }
  if (Window == 0) {
    return FALSE;
  }
  // Either end inside is enough: with Next 100 and Window 10, eight bytes from 95 end at 102 and
  // pass, while five end at 99 and fail.
  const UINT32 Last = Seq + SequenceLength - 1;
  return (TcpSeqLe(Next, Seq) && TcpSeqLt(Seq, Next + Window)) ||
         (TcpSeqLe(Next, Last) && TcpSeqLt(Last, Next + Window));
}
