// Inputs for the compression round trips: text, a binary, zeros, random bytes, every byte value, and a
// skewed alphabet that forces Huffman codes past 16 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CorpusFile {
  std::string Name;
  std::vector<std::uint8_t> Bytes;
};

std::vector<std::uint8_t> CorpusText(std::size_t Size);
std::vector<std::uint8_t> CorpusRandom(std::size_t Size, std::uint32_t Seed);
std::vector<std::uint8_t> CorpusEveryByte(std::size_t Size);
// Byte i occurs in proportion to the i-th Fibonacci number, in a shuffled order.
std::vector<std::uint8_t> CorpusFibonacci();
// The first Size bytes of this program (repeated when it is shorter).
std::vector<std::uint8_t> CorpusBinary(std::size_t Size);

// Every kind at sizes from 0 to 1 MiB, around the window and buffer boundaries, and text and random bytes of
// 8 MiB when Largest allows.
std::vector<CorpusFile> Corpus(std::size_t Largest);
