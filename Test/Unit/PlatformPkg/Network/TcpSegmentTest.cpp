// TCP segments: what is written reads back, the checksum agrees with an independent sum over the pseudo
// header, broken headers are refused, and the window test holds across the wrap of the sequence space.
#include <TcpSegment.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

const UINT8 kSource[4] = {10, 251, 0, 2};
const UINT8 kDestination[4] = {10, 251, 0, 1};

// RFC 1071 over the pseudo header and the segment, apart from the library's own sum.
UINT16 ReferenceChecksum(const std::vector<UINT8> &Segment) {
  // The pseudo header is both addresses, a zero byte, protocol number 6 and the length of header
  // and data together, high byte first.
  std::vector<UINT8> Bytes(kSource, kSource + 4);
  Bytes.insert(Bytes.end(), kDestination, kDestination + 4);
  Bytes.push_back(0);
  Bytes.push_back(6);
  Bytes.push_back(static_cast<UINT8>(Segment.size() >> 8));
  Bytes.push_back(static_cast<UINT8>(Segment.size()));
  Bytes.insert(Bytes.end(), Segment.begin(), Segment.end());
  // The sum takes 16-bit words, so an odd length is padded with a zero that is counted but never
  // sent.
  if (Bytes.size() % 2 != 0) {
    Bytes.push_back(0);
  }
  UINT32 Sum = 0;
  for (size_t Index = 0; Index < Bytes.size(); Index += 2) {
    Sum += static_cast<UINT32>(Bytes[Index] << 8 | Bytes[Index + 1]);
  }
  // One fold can carry again, hence the loop: 0x1FFFF becomes 0x10000 and then 1.
  while (Sum >> 16) {
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  return static_cast<UINT16>(~Sum);
}

// Builds a segment the way a sender does: the data is summed first, and TcpWriteHeader gets that
// sum instead of the bytes. The length has to be set in the copy, because the checksum covers it
// too.
std::vector<UINT8> Write(const TCP_SEGMENT &Segment, const std::vector<UINT8> &Data) {
  BOOLEAN Odd = FALSE;
  const UINT32 DataSum = TcpChecksumAdd(0, Data.data(), static_cast<UINT32>(Data.size()), &Odd);
  UINT8 Header[TCP_MAX_HEADER_SIZE];
  TCP_SEGMENT Sized = Segment;
  Sized.DataLength = static_cast<UINT32>(Data.size());
  const UINT32 Length = TcpWriteHeader(Sized, kSource, kDestination, DataSum, Header);
  std::vector<UINT8> Bytes(Header, Header + Length);
  Bytes.insert(Bytes.end(), Data.begin(), Data.end());
  return Bytes;
}

TEST(TcpSegment, WrittenSegmentsReadBackWithAnIndependentlyRightChecksum) {
  TCP_SEGMENT Segment = {};
  Segment.SourcePort = 49152;
  Segment.DestinationPort = 3260;
  Segment.Seq = 0xFFFFFFF0;
  Segment.Ack = 0x01020304;
  Segment.Flags = TCP_SYN | TCP_ACK;
  Segment.Window = 65535;
  Segment.Mss = 1460;
  Segment.WindowScale = 7;
  for (const std::vector<UINT8> &Data : {std::vector<UINT8>{}, std::vector<UINT8>{1, 2, 3}}) {
    std::vector<UINT8> Bytes = Write(Segment, Data);
    // The 28 bytes are the fixed 20, 4 for the segment size option, 3 for the window scale and 1
    // of padding. The three-byte data makes the total odd and so tests the padding of the sum.
    ASSERT_EQ(Bytes.size(), 28 + Data.size());
    std::vector<UINT8> Zeroed = Bytes;
    // The checksum is computed with its own field, bytes 16 and 17, set to zero.
    Zeroed[16] = Zeroed[17] = 0;
    EXPECT_EQ(Bytes[16] << 8 | Bytes[17], ReferenceChecksum(Zeroed));
    TCP_SEGMENT Read;
    const UINT8 Other[4] = {10, 251, 0, 3};
    // The bytes are intact and only the source address differs, so the refusal shows that the
    // pseudo header is part of the check.
    EXPECT_FALSE(TcpParseSegment(Bytes.data(), static_cast<UINT32>(Bytes.size()), Other, kDestination, &Read));
    ASSERT_TRUE(TcpParseSegment(Bytes.data(), static_cast<UINT32>(Bytes.size()), kSource, kDestination, &Read));
    EXPECT_EQ(Read.SourcePort, 49152);
    EXPECT_EQ(Read.DestinationPort, 3260);
    EXPECT_EQ(Read.Seq, 0xFFFFFFF0U);
    EXPECT_EQ(Read.Ack, 0x01020304U);
    EXPECT_EQ(Read.Flags, TCP_SYN | TCP_ACK);
    EXPECT_EQ(Read.Mss, 1460);
    EXPECT_EQ(Read.WindowScale, 7);
    EXPECT_EQ(Read.DataLength, Data.size());
    EXPECT_EQ(std::vector<UINT8>(Read.Data, Read.Data + Read.DataLength), Data);
  }
}

// Correct the checksum of a hand-made segment so that only the fault named is wrong.
std::vector<UINT8> Sealed(std::vector<UINT8> Bytes) {
  // The field must be zero before the sum is taken, or the old value would be counted in the new
  // one.
  Bytes[16] = Bytes[17] = 0;
  const UINT16 Sum = ReferenceChecksum(Bytes);
  Bytes[16] = static_cast<UINT8>(Sum >> 8);
  Bytes[17] = static_cast<UINT8>(Sum);
  return Bytes;
}

TEST(TcpSegment, BrokenHeadersAreRefused) {
  std::vector<UINT8> Plain(20, 0);
  // The upper half of byte 12 gives the header length in 32-bit words, so 5 stands for 20 bytes.
  Plain[12] = 5 << 4;
  struct Case {
    const char *Name;
    std::vector<UINT8> Bytes;
    bool Taken;
  };
  // One more word of options makes 24 bytes. The segment size option starts at byte 21 and its
  // length is byte 22, which the next two cases change: 5 would end at byte 26, past the header,
  // and 0 would never move a reader on to the next option.
  std::vector<UINT8> Options = Plain;
  Options[12] = 6 << 4;
  Options.insert(Options.end(), {TCP_OPTION_NOP, TCP_OPTION_MSS, 4, 0});
  std::vector<UINT8> Overrun = Options;
  Overrun[22] = 5;
  std::vector<UINT8> ZeroLength = Options;
  ZeroLength[22] = 0;
  std::vector<UINT8> BadSum = Sealed(Plain);
  // The bit is flipped after sealing, so the checksum is the only thing wrong.
  BadSum[17] ^= 1;
  std::vector<UINT8> OffsetPast = Plain;
  // Claims 24 bytes of header where only 20 exist; the case after it claims 16, less than the
  // fixed part.
  OffsetPast[12] = 6 << 4;
  std::vector<UINT8> OffsetShort = Plain;
  OffsetShort[12] = 4 << 4;
  std::vector<UINT8> Scale = Plain;
  Scale[12] = 6 << 4;
  Scale.insert(Scale.end(), {TCP_OPTION_WINDOW_SCALE, 3, 30, TCP_OPTION_END});
  const Case Cases[] = {
      {"plain", Sealed(Plain), true},
      {"an option that runs past the header", Sealed(Overrun), false},
      {"an option of length 0", Sealed(ZeroLength), false},
      {"a wrong checksum", BadSum, false},
      {"a data offset past the segment", Sealed(OffsetPast), false},
      {"a data offset inside the fixed header", Sealed(OffsetShort), false},
      {"shorter than a header", std::vector<UINT8>(Plain.begin(), Plain.begin() + 19), false},
      {"a window scale past 14", Sealed(Scale), true},
  };
  for (const Case &Each : Cases) {
    TCP_SEGMENT Read;
    EXPECT_EQ(TcpParseSegment(Each.Bytes.data(), static_cast<UINT32>(Each.Bytes.size()), kSource, kDestination,
                              &Read) != FALSE,
              Each.Taken)
        << Each.Name;
  }
  // An oversized scale does not refuse the segment. The 30 sent is read as the largest scale
  // allowed.
  TCP_SEGMENT Read;
  std::vector<UINT8> Capped = Sealed(Scale);
  ASSERT_TRUE(TcpParseSegment(Capped.data(), static_cast<UINT32>(Capped.size()), kSource, kDestination, &Read));
  EXPECT_EQ(Read.WindowScale, TCP_MAX_WINDOW_SCALE);
}

TEST(TcpSegment, AcceptabilityFollowsTheWindowAcrossTheWrap) {
  struct Case {
    UINT32 Next, Window, Seq, Length;
    bool Acceptable;
  };
  // With Next 100 and a window of 10, bytes 100 to 109 are acceptable. Data from 90 with length 11
  // ends at 100 and brings one new byte; with length 10 it ends at 99 and brings none. Across the
  // wrap, 8 bytes from 0xFFFFFFFE end at 5, the next one expected, while 7 end at 4. A window of
  // 0x10 from 0xFFFFFFF0 ends at 0xFFFFFFFF, so 0 is already outside.
  const Case Cases[] = {
      {100, 0, 100, 0, true},                                     // an acknowledgement into a closed window
      {100, 0, 101, 0, false},          {100, 0, 100, 1, false},  // no data into a closed window
      {100, 10, 109, 0, true},          {100, 10, 110, 0, false},
      {100, 10, 90, 11, true},           // old data whose last byte is new
      {100, 10, 90, 10, false},          // wholly old
      {100, 10, 105, 100, true},         // begins inside
      {0xFFFFFFF0, 0x100, 5, 10, true},  // past the wrap, inside the window
      {0xFFFFFFF0, 0x10, 0, 1, false},   // just past the window's end across the wrap
      {5, 100, 0xFFFFFFFE, 8, true},     // old bytes before the wrap, the last one new
      {5, 100, 0xFFFFFFFE, 7, false},
  };
  for (const Case &Each : Cases) {
    EXPECT_EQ(TcpSegmentAcceptable(Each.Next, Each.Window, Each.Seq, Each.Length) != FALSE, Each.Acceptable)
        << Each.Next << " " << Each.Window << " " << Each.Seq << " " << Each.Length;
  }
}

}  // namespace
