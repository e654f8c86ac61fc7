// The 32-byte directory entry: short entries and the long-name entries before them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <Fat/FatShortName.h>

namespace hostfw::storage::fat {

inline constexpr size_t kEntrySize = 32;
using RawEntry = std::array<uint8_t, kEntrySize>;
using ShortName = std::array<uint8_t, FatCore::kShortNameSize>;

inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrVolumeId = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrLongName = 0x0F;
inline constexpr uint8_t kLastLongEntry = 0x40;
inline constexpr size_t kLongNameChars = 13;
using FatCore::kFreeEntry;
using FatCore::kNtReserved;

// Field offsets in a short entry.
enum ShortField : size_t {
  kCreateTenth = 13,
  kCreateTime = 14,
  kCreateDate = 16,
  kAccessDate = 18,
  kClusterHigh = 20,
  kWriteTime = 22,
  kWriteDate = 24,
  kClusterLow = 26,
  kFileSize = 28,
};

inline uint32_t Get16(const RawEntry &entry, size_t at) {
  return entry[at] | (uint32_t(entry[at + 1]) << 8);
}
inline uint32_t Get32(const RawEntry &entry, size_t at) {
  return Get16(entry, at) | (Get16(entry, at + 2) << 16);
}
inline void Put16(RawEntry &entry, size_t at, uint32_t value) {
  entry[at] = uint8_t(value);
  entry[at + 1] = uint8_t(value >> 8);
}
inline void Put32(RawEntry &entry, size_t at, uint32_t value) {
  Put16(entry, at, value & 0xFFFF);
  Put16(entry, at + 2, value >> 16);
}
inline uint32_t FirstCluster(const RawEntry &entry) {
  return Get16(entry, kClusterLow) | (Get16(entry, kClusterHigh) << 16);
}
inline void SetFirstCluster(RawEntry &entry, uint32_t cluster) {
  Put16(entry, kClusterLow, cluster & 0xFFFF);
  Put16(entry, kClusterHigh, cluster >> 16);
}

uint8_t ShortNameChecksum(const ShortName &name);
// The 8.3 name a name may be stored as without a long name: upper case, fitting, allowed characters.
bool ExactShortName(std::u16string_view name, ShortName &shortName);
// The numbered 8.3 alias (NAME~1.EXT) of a long name; `tail` is the number.
ShortName AliasShortName(std::u16string_view name, unsigned tail);
// The name a short entry spells, with its lower-case flags applied.
std::u16string ShortEntryName(const RawEntry &entry);

}  // namespace hostfw::storage::fat
