// The decoder on streams put together bit by bit from the format's description.
#include <DecompressService.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Bits most significant first, as the format packs them.
class StreamWriter {
 public:
  StreamWriter &Put(unsigned Count, unsigned Value) {
    for (unsigned Bit = Count; Bit-- > 0;) {
      if (mUsed % 8 == 0) {
        mBytes.push_back(0);
      }
      if ((Value >> Bit) & 1) {
        mBytes.back() |= static_cast<std::uint8_t>(0x80 >> (mUsed % 8));
      }
      mUsed++;
    }
    return *this;
  }
  // The header, the stream and the closing zero byte.
  std::vector<std::uint8_t> Compressed(std::uint32_t OriginalSize) const {
    std::vector<std::uint8_t> Out;
    const std::uint32_t StreamSize = static_cast<std::uint32_t>(mBytes.size()) + 1;
    for (std::uint32_t Value : {StreamSize, OriginalSize}) {
      for (int Shift = 0; Shift < 32; Shift += 8) {
        Out.push_back(static_cast<std::uint8_t>(Value >> Shift));
      }
    }
    Out.insert(Out.end(), mBytes.begin(), mBytes.end());
    Out.push_back(0);
    return Out;
  }

 private:
  std::vector<std::uint8_t> mBytes;
  unsigned mUsed = 0;
};

// A block whose three codes each have one symbol: Count copies of Byte.
StreamWriter RunOfOneByte(unsigned Count, unsigned Byte) {
  StreamWriter Stream;
  Stream.Put(16, Count).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, Byte).Put(4, 0).Put(4, 0);
  return Stream;
}

// A block of two symbols, 'a' (code 0) and a 3-byte match (code 1), with one distance; Symbols are the
// block's codes in order.
StreamWriter LiteralAndMatch(const std::vector<unsigned> &Symbols, unsigned DistanceSymbol) {
  StreamWriter Stream;
  Stream.Put(16, static_cast<unsigned>(Symbols.size()));
  // Code-length code: symbols 2 (a long zero run) and 3 (length 1), one bit each.
  Stream.Put(5, 4).Put(3, 0).Put(3, 0).Put(3, 1).Put(2, 0).Put(3, 1);
  // Character lengths up to 256: 97 zeros, 'a', 158 zeros, the match of 3.
  Stream.Put(9, 257).Put(1, 0).Put(9, 97 - 20).Put(1, 1).Put(1, 0).Put(9, 158 - 20).Put(1, 1);
  Stream.Put(4, 0).Put(4, DistanceSymbol);
  for (unsigned Symbol : Symbols) {
    Stream.Put(1, Symbol);
  }
  return Stream;
}

struct Decoded {
  EFI_STATUS Info;
  EFI_STATUS Status;
  std::string Text;
};

Decoded Decode(std::vector<std::uint8_t> Source, std::uint32_t DestinationSize) {
  EFI_DECOMPRESS_PROTOCOL *Protocol = PlatformDecompressProtocol();
  Decoded Result{};
  UINT32 Size = 0;
  UINT32 Scratch = 0;
  Result.Info = Protocol->GetInfo(Protocol, Source.data(), static_cast<UINT32>(Source.size()), &Size, &Scratch);
  std::vector<std::uint8_t> Out(DestinationSize);
  std::vector<std::uint8_t> Work(Scratch != 0 ? Scratch : 1 << 16);
  Result.Status = Protocol->Decompress(Protocol, Source.data(), static_cast<UINT32>(Source.size()), Out.data(),
                                       DestinationSize, Work.data(), static_cast<UINT32>(Work.size()));
  Result.Text.assign(Out.begin(), Out.end());
  return Result;
}

TEST(Decompress, EmptyInputOfTheFormat) {
  const std::vector<std::uint8_t> Empty = {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EFI_DECOMPRESS_PROTOCOL *Protocol = PlatformDecompressProtocol();
  UINT32 Size = 1;
  UINT32 Scratch = 0;
  EXPECT_EQ(Protocol->GetInfo(Protocol, const_cast<std::uint8_t *>(Empty.data()), 16, &Size, &Scratch), EFI_SUCCESS);
  EXPECT_EQ(Size, 0u);
  EXPECT_GT(Scratch, 0u);
  const Decoded Result = Decode(Empty, 0);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
}

TEST(Decompress, CodesOfOneSymbolTakeNoBits) {
  const Decoded Result = Decode(RunOfOneByte(5, 'A').Compressed(5), 5);
  EXPECT_EQ(Result.Info, EFI_SUCCESS);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(Result.Text, "AAAAA");
}

TEST(Decompress, LiteralsMatchesAndDistances) {
  // Distance symbol 0 is distance 1: the match repeats the byte before it, overlapping itself.
  Decoded Result = Decode(LiteralAndMatch({0, 1}, 0).Compressed(4), 4);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(Result.Text, "aaaa");
  // Two blocks back to back.
  StreamWriter Two = RunOfOneByte(2, 'x');
  Two.Put(16, 1).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, 'y').Put(4, 0).Put(4, 0);
  Result = Decode(Two.Compressed(3), 3);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(Result.Text, "xxy");
}

TEST(Decompress, DamagedStreamsAreRefused) {
  struct Case {
    const char *What;
    std::vector<std::uint8_t> Source;
    std::uint32_t Size;
  };
  std::vector<std::uint8_t> Truncated = RunOfOneByte(5, 'A').Compressed(5);
  Truncated.resize(Truncated.size() - 2);
  std::vector<std::uint8_t> Text(40, 'q');
  std::vector<std::uint8_t> Zeros = StreamWriter().Put(16, 0).Put(16, 0).Compressed(1000);
  // A code-length code of three one-bit codes.
  std::vector<std::uint8_t> Ambiguous =
      StreamWriter().Put(16, 1).Put(5, 3).Put(3, 1).Put(3, 1).Put(3, 1).Put(2, 0).Compressed(1);
  const Case Cases[] = {
      {"a stream size past the end", Truncated, 5},
      {"plain text", Text, 5},
      {"a match before any byte", LiteralAndMatch({1}, 0).Compressed(3), 3},
      {"a match past the end of the output", LiteralAndMatch({0, 1}, 0).Compressed(3), 3},
      {"a distance beyond the output", LiteralAndMatch({0, 1}, 5).Compressed(4), 4},
      {"a character symbol past the alphabet", RunOfOneByte(1, 510).Compressed(1), 1},
      {"empty blocks until the data ends", Zeros, 1000},
      {"fewer symbols than the header's size", RunOfOneByte(1, 'A').Compressed(2), 2},
      {"an over-full code", Ambiguous, 1},
      {"fewer bytes than a header", {8, 0, 0}, 0},
  };
  for (const Case &Each : Cases) {
    const Decoded Result = Decode(Each.Source, Each.Size);
    EXPECT_EQ(Result.Info, EFI_INVALID_PARAMETER) << Each.What;
    EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER) << Each.What;
  }
}

TEST(Decompress, SizesMustAgreeWithTheHeader) {
  const std::vector<std::uint8_t> Source = RunOfOneByte(5, 'A').Compressed(5);
  EXPECT_EQ(Decode(Source, 4).Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(Decode(Source, 6).Status, EFI_INVALID_PARAMETER);
  EFI_DECOMPRESS_PROTOCOL *Protocol = PlatformDecompressProtocol();
  std::vector<std::uint8_t> Out(5);
  std::uint8_t Small[8];
  EXPECT_EQ(Protocol->Decompress(Protocol, const_cast<std::uint8_t *>(Source.data()),
                                 static_cast<UINT32>(Source.size()), Out.data(), 5, Small, sizeof(Small)),
            EFI_INVALID_PARAMETER);
  // Padding after the stream, as in an option ROM, is allowed.
  std::vector<std::uint8_t> Padded = Source;
  Padded.resize(Padded.size() + 100, 0xFF);
  const Decoded Result = Decode(Padded, 5);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(Result.Text, "AAAAA");
}

}  // namespace
