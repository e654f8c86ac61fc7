// Shared by the database tests: the platform description and aligned storage for database bytes.
#pragma once

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PcdImages.h"

// The description every test builds its databases from (Platform.pcd).
inline std::string PlatformTokens() {
  std::ifstream In(PCD_PLATFORM_DESCRIPTION);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Database bytes in 8-aligned storage, as pool and HOB data are.
struct AlignedBytes {
  explicit AlignedBytes(const std::vector<uint8_t> &Bytes) : Words((Bytes.size() + 7) / 8), Size(Bytes.size()) {
    if (!Bytes.empty()) {
      std::memcpy(Words.data(), Bytes.data(), Bytes.size());
    }
  }
  uint8_t *Data() { return reinterpret_cast<uint8_t *>(Words.data()); }
  std::vector<uint64_t> Words;
  size_t Size;
};
