/*
 * Builds the byte vectors that compression is tried on, from repeated words and seeded random
 * bytes to a copy of the running executable. Each generator returns its own vector, and Corpus
 * calls them once per listed size, naming an entry by kind and size, such as "text-8191". The
 * generators use fixed seeds or seeds taken from the size and share no state, so they can be
 * called in any order. Sizes above Largest are skipped, but the Fibonacci entry is added for every
 * Largest.
 */
#include "CompressCorpus.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

std::vector<std::uint8_t> CorpusText(std::size_t Size) {
  static const char *const kWords[] = {"the",    "firmware", "loads",  "a",      "driver", "image", "from",
                                       "volume", "and",      "starts", "it",     "with",   "its",   "handle",
                                       "table",  "protocol", "of",     "memory", "map",    "\r\n"};
  std::mt19937 Random(7);
  std::vector<std::uint8_t> Out;
  while (Out.size() < Size) {
    const std::string Word = kWords[Random() % std::size(kWords)];
    Out.insert(Out.end(), Word.begin(), Word.end());
    Out.push_back(' ');
  }
  // The last word usually overshoots, so it is cut to reach exactly Size. With Size 0 the loop
  // never runs and the result is empty.
  Out.resize(Size);
  return Out;
}

std::vector<std::uint8_t> CorpusRandom(std::size_t Size, std::uint32_t Seed) {
  std::mt19937 Random(Seed);
  std::vector<std::uint8_t> Out(Size);
  for (auto &Byte : Out) {
    Byte = static_cast<std::uint8_t>(Random());
  }
  return Out;
}

std::vector<std::uint8_t> CorpusEveryByte(std::size_t Size) {
  std::vector<std::uint8_t> Out(Size);
  for (std::size_t Index = 0; Index < Size; Index++) {
    // 7 is odd, so each block of 256 indices holds every byte value once. Index / 256 moves each
    // block on by one: index 0 gives 0, index 256 gives 1792 + 1, which is 1 as a byte.
    Out[Index] = static_cast<std::uint8_t>(Index * 7 + Index / 256);
  }
  return Out;
}

std::vector<std::uint8_t> CorpusFibonacci() {
  std::vector<std::uint8_t> Out;
  std::uint32_t Previous = 1;
  std::uint32_t Current = 1;
  // The counts run 1, 2, 3, 5 and so on, 196416 bytes over the 24 symbols. The largest value is 23
  // * 11 = 253, so the symbols stay distinct in a byte.
  for (std::uint8_t Symbol = 0; Symbol < 24; Symbol++) {
    Out.insert(Out.end(), Current, static_cast<std::uint8_t>(Symbol * 11));
    const std::uint32_t Next = Previous + Current;
    Previous = Current;
    Current = Next;
  }
  // Without the shuffle each symbol would be one long run, which matches would swallow before its
  // count reached the Huffman statistics.
  std::shuffle(Out.begin(), Out.end(), std::mt19937(3));
  return Out;
}

std::vector<std::uint8_t> CorpusBinary(std::size_t Size) {
  std::ifstream In("/proc/self/exe", std::ios::binary);
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> Program((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  std::vector<std::uint8_t> Out;
  // An unreadable executable gives an empty Program; the second condition then ends the loop,
  // which could otherwise never reach Size.
  while (Out.size() < Size && !Program.empty()) {
    Out.insert(Out.end(), Program.begin(), Program.begin() + std::min(Program.size(), Size - Out.size()));
  }
  return Out;
}

std::vector<CorpusFile> Corpus(std::size_t Largest) {
  const std::size_t Sizes[] = {0,    1,    2,    3,     4,     255,   256,   257,   8191,
                               8192, 8448, 8449, 16383, 16384, 16385, 24832, 70001, 1u << 20};
  std::vector<CorpusFile> Files;
  for (std::size_t Size : Sizes) {
    if (Size > Largest) {
      continue;
    }
    const std::string Suffix = "-" + std::to_string(Size);
    Files.push_back({"text" + Suffix, CorpusText(Size)});
    // The size is also the seed, so each size gets its own bytes, the same in every run.
    Files.push_back({"random" + Suffix, CorpusRandom(Size, static_cast<std::uint32_t>(Size))});
    Files.push_back({"zeros" + Suffix, std::vector<std::uint8_t>(Size)});
    Files.push_back({"every-byte" + Suffix, CorpusEveryByte(Size)});
    Files.push_back({"binary" + Suffix, CorpusBinary(Size)});
  }
  if (Largest >= (1u << 23)) {
    Files.push_back({"text-8M", CorpusText(1u << 23)});
    Files.push_back({"random-8M", CorpusRandom(1u << 23, 8)});
  }
  Files.push_back({"fibonacci", CorpusFibonacci()});
  return Files;
}
