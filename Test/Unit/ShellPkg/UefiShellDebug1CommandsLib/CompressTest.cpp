// The encoder against the platform's decoder, which was written apart from it from the format alone.
#include <Compress.h>
#include <DecompressService.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CompressCorpus.h"
#include "FakeMachine.h"

namespace {

// Compresses in two calls: a null buffer asks for the size, then a buffer of exactly that size
// receives the output. Even empty input must answer EFI_BUFFER_TOO_SMALL first, because its output
// still has 16 bytes. Both calls must agree on the size.
std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t> &Input) {
  UINT64 Size = 0;
  EXPECT_EQ(CompressBuffer(Input.data(), Input.size(), nullptr, &Size), EFI_BUFFER_TOO_SMALL);
  std::vector<std::uint8_t> Out(Size);
  UINT64 Written = Size;
  EXPECT_EQ(CompressBuffer(Input.data(), Input.size(), Out.data(), &Written), EFI_SUCCESS);
  EXPECT_EQ(Written, Size);
  return Out;
}

::testing::AssertionResult RoundTrips(const std::vector<std::uint8_t> &Input,
                                      const std::vector<std::uint8_t> &Compressed) {
  EFI_DECOMPRESS_PROTOCOL *Protocol = PlatformDecompressProtocol();
  // The protocol takes a pointer to non-const source bytes, so the const of the vector has to be
  // cast away.
  auto *Source = const_cast<std::uint8_t *>(Compressed.data());
  const auto SourceSize = static_cast<UINT32>(Compressed.size());
  UINT32 Size = 0;
  UINT32 ScratchSize = 0;
  EFI_STATUS Status = Protocol->GetInfo(Protocol, Source, SourceSize, &Size, &ScratchSize);
  if (EFI_ERROR(Status) || Size != Input.size()) {
    return ::testing::AssertionFailure() << "GetInfo " << Status << ", size " << Size;
  }
  // The extra byte keeps Out.data() a real address when the decompressed size is 0; Decompress is
  // still told the exact Size.
  std::vector<std::uint8_t> Out(Size + 1);
  std::vector<std::uint8_t> Scratch(ScratchSize);
  Status = Protocol->Decompress(Protocol, Source, SourceSize, Out.data(), Size, Scratch.data(), ScratchSize);
  if (EFI_ERROR(Status)) {
    return ::testing::AssertionFailure() << "Decompress " << Status;
  }
  // For empty input the vector's data() may be null, which memcmp does not allow even with length
  // 0.
  if (Size != 0 && std::memcmp(Out.data(), Input.data(), Size) != 0) {
    return ::testing::AssertionFailure() << "the bytes differ";
  }
  return ::testing::AssertionSuccess();
}

// Each test starts from a reset machine and must leave Live empty, so an entry left behind fails
// the test that caused it.
class Compression : public ::testing::Test {
 protected:
  void SetUp() override { FakeMachine::Get().Reset(); }
  void TearDown() override { EXPECT_TRUE(FakeMachine::Get().Live.empty()); }
};

TEST_F(Compression, EmptyInputIsSixteenBytes) {
  // The header is two little-endian 32-bit sizes: 8 bytes of compressed data, then 0 bytes of
  // original data. The 8 zero bytes after it are that compressed data.
  const std::vector<std::uint8_t> Expected = {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Compress({}), Expected);
}

TEST_F(Compression, CorpusRoundTrips) {
  for (const CorpusFile &File : Corpus(1u << 23)) {
    const std::vector<std::uint8_t> Compressed = Compress(File.Bytes);
    EXPECT_TRUE(RoundTrips(File.Bytes, Compressed)) << File.Name;
    // Compressing again must give identical bytes. Only the two 8 MiB entries are above this limit
    // and skip the second run.
    if (File.Bytes.size() <= (1u << 20)) {
      EXPECT_EQ(Compress(File.Bytes), Compressed) << File.Name << " is not deterministic";
    }
  }
}

TEST_F(Compression, RepetitionShrinks) {
  // One literal, then matches of 256 bytes at distance 1: about two bits each.
  const std::vector<std::uint8_t> Zeros(100000);
  // 100000 / 256 is about 391 matches, near 98 bytes at two bits each. The limit of 200 leaves the
  // rest for the header and the code tables.
  const std::vector<std::uint8_t> Compressed = Compress(Zeros);
  EXPECT_LT(Compressed.size(), 200u);
  EXPECT_TRUE(RoundTrips(Zeros, Compressed));
  const std::vector<std::uint8_t> Text = CorpusText(1u << 20);
  EXPECT_LT(Compress(Text).size(), Text.size() / 3);
}

TEST_F(Compression, ShortBufferIsNeverWrittenPastItsSize) {
  const std::vector<std::uint8_t> Input = CorpusText(20000);
  const std::vector<std::uint8_t> Whole = Compress(Input);
  // The 0xAA fill makes a stray write visible, and the 16 spare bytes keep a small overrun inside
  // the vector.
  std::vector<std::uint8_t> Out(Whole.size() + 16, 0xAA);
  UINT64 Size = Whole.size() - 1;
  EXPECT_EQ(CompressBuffer(Input.data(), Input.size(), Out.data(), &Size), EFI_BUFFER_TOO_SMALL);
  // A short buffer still reports the full size needed, so the caller can retry with it.
  EXPECT_EQ(Size, Whole.size());
  // This is the first byte outside the size that was passed in, so it must still hold the fill.
  EXPECT_EQ(Out[Whole.size() - 1], 0xAA);
  // What was written is the start of the whole output, the header included.
  EXPECT_EQ(std::memcmp(Out.data(), Whole.data(), Whole.size() - 1), 0);
}

TEST_F(Compression, RefusedInputs) {
  const std::uint8_t Byte = 0;
  UINT64 Size = 0;
  // 2^32 is one more than a 32-bit size field can hold. The refusal must come before the input is
  // read, since only one byte lies behind the pointer.
  EXPECT_EQ(CompressBuffer(&Byte, 1ull << 32, nullptr, &Size), EFI_INVALID_PARAMETER);
  EXPECT_EQ(CompressBuffer(&Byte, 1, nullptr, nullptr), EFI_INVALID_PARAMETER);
  FakeMachine::Get().FailAllocations = true;
  // The size query needs working memory too, so it fails here although no output buffer is given.
  EXPECT_EQ(CompressBuffer(&Byte, 1, nullptr, &Size), EFI_OUT_OF_RESOURCES);
  FakeMachine::Get().FailAllocations = false;
}

}  // namespace
