// The table-driven CRC-32 against the check value of the algorithm and a bit-at-a-time reference, over every
// length and start offset a word-wide step can get wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Core/Crc32.h"

namespace {

std::uint32_t BitwiseCrc32(const std::uint8_t *bytes, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
  }
  return crc ^ 0xFFFFFFFFu;
}

TEST(Crc32, MatchesTheCheckValueAndABitwiseReference) {
  EXPECT_EQ(hostfw::Crc32("123456789", 9), 0xCBF43926u);
  std::vector<std::uint8_t> data(80);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(i * 37 + 11);
  }
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t size = 0; start + size <= data.size(); ++size) {
      ASSERT_EQ(hostfw::Crc32(data.data() + start, size), BitwiseCrc32(data.data() + start, size))
          << "start " << start << ", size " << size;
    }
  }
}

}  // namespace
