// TCP segments read and written apart from any device, so that the header rules and the sequence-space
// arithmetic can be tested and fuzzed alone.
#pragma once

#include <Uefi.h>

inline constexpr UINT32 TCP_HEADER_SIZE = 20;
inline constexpr UINT32 TCP_MAX_HEADER_SIZE = 60;
inline constexpr UINT8 TCP_PROTOCOL = 6;

inline constexpr UINT8 TCP_FIN = 0x01;
inline constexpr UINT8 TCP_SYN = 0x02;
inline constexpr UINT8 TCP_RST = 0x04;
inline constexpr UINT8 TCP_PSH = 0x08;
inline constexpr UINT8 TCP_ACK = 0x10;
inline constexpr UINT8 TCP_URG = 0x20;

inline constexpr UINT8 TCP_OPTION_END = 0;
inline constexpr UINT8 TCP_OPTION_NOP = 1;
inline constexpr UINT8 TCP_OPTION_MSS = 2;
inline constexpr UINT8 TCP_OPTION_WINDOW_SCALE = 3;
inline constexpr UINT8 TCP_MAX_WINDOW_SCALE = 14;
inline constexpr UINT8 TCP_NO_WINDOW_SCALE = 0xFF;

// What a segment says, in host order; Data points into the segment read.
struct TCP_SEGMENT {
  UINT16 SourcePort;
  UINT16 DestinationPort;
  UINT32 Seq;
  UINT32 Ack;
  UINT8 Flags;
  UINT16 Window;
  UINT16 Mss;         // 0 when the segment offers none
  UINT8 WindowScale;  // TCP_NO_WINDOW_SCALE when the segment offers none; capped at TCP_MAX_WINDOW_SCALE
  CONST UINT8 *Data;
  UINT32 DataLength;
};

// The sequence space is modular: comparisons go by the signed distance.
inline BOOLEAN TcpSeqLt(UINT32 A, UINT32 B) {
  return static_cast<INT32>(A - B) < 0;
}
inline BOOLEAN TcpSeqLe(UINT32 A, UINT32 B) {
  return static_cast<INT32>(A - B) <= 0;
}

// The length a segment takes in sequence space: its data, and one each for SYN and FIN.
inline UINT32 TcpSequenceLength(CONST TCP_SEGMENT &Segment) {
  return Segment.DataLength + ((Segment.Flags & TCP_SYN) != 0) + ((Segment.Flags & TCP_FIN) != 0);
}

// The ones'-complement sum of the IPv4 pseudo header (source, destination, protocol, TCP length), unfolded.
UINT32 TcpPseudoHeaderSum(IN CONST UINT8 *Source, IN CONST UINT8 *Destination, IN UINT32 Length);
// Adds Length bytes to a running sum; Odd says an odd number of bytes came before (and is updated).
UINT32 TcpChecksumAdd(IN UINT32 Sum, IN CONST UINT8 *Bytes, IN UINT32 Length, IN OUT BOOLEAN *Odd);
// Folds a running sum into the checksum field's value.
UINT16 TcpChecksumFold(IN UINT32 Sum);

// Reads a segment of Length bytes sent from Source to Destination (IPv4 addresses in network order). FALSE
// for a segment too short for its header, a data offset outside it, options that run past the header, or a
// wrong checksum.
BOOLEAN TcpParseSegment(IN CONST UINT8 *Bytes, IN UINT32 Length, IN CONST UINT8 *Source, IN CONST UINT8 *Destination,
                        OUT TCP_SEGMENT *Segment);

// Writes the header of Segment (its Mss and WindowScale as options when they are set) into Header, which
// holds TCP_MAX_HEADER_SIZE bytes, with the checksum over the header and DataLength bytes of data whose sum
// (from TcpChecksumAdd, starting even) is DataSum. Returns the header's length.
UINT32 TcpWriteHeader(IN CONST TCP_SEGMENT &Segment, IN CONST UINT8 *Source, IN CONST UINT8 *Destination,
                      IN UINT32 DataSum, OUT UINT8 *Header);

// Whether a segment with these sequence number and length lies (at least partly) in the receive window
// [Next, Next + Window), by the four cases of the acceptability test.
BOOLEAN TcpSegmentAcceptable(IN UINT32 Next, IN UINT32 Window, IN UINT32 Seq, IN UINT32 SequenceLength);
