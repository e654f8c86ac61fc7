// The 32-byte directory entry: short entries and the long-name entries before them.
#pragma once

#include <Uefi.h>

namespace FatCore {

inline constexpr UINTN kEntrySize = 32;

// Kept as plain bytes and read by offset, so neither alignment nor the host's byte order matters.
struct RawEntry {
  UINT8 bytes[kEntrySize];

  UINT8 &operator[](UINTN at) { return bytes[at]; }
  UINT8 operator[](UINTN at) const { return bytes[at]; }
};

inline constexpr UINT8 kAttrReadOnly = 0x01;
inline constexpr UINT8 kAttrVolumeId = 0x08;
inline constexpr UINT8 kAttrDirectory = 0x10;
// The read-only, hidden, system and volume bits together. A test for kAttrVolumeId alone therefore
// also matches long-name entries.
inline constexpr UINT8 kAttrLongName = 0x0F;
inline constexpr UINT8 kKeptAttributes = 0x27;  // read-only, hidden, system, archive
// Stands in the first byte of a slot that may be used again.
inline constexpr UINT8 kFreeEntry = 0xE5;
// Combined with the ordinal in the first byte of the entry that opens a run: 0x43 opens a run of
// three.
inline constexpr UINT8 kLastLongEntry = 0x40;
inline constexpr UINTN kLongNameChars = 13;
inline constexpr UINT8 kLowerBase = 0x08;
inline constexpr UINT8 kLowerExtension = 0x10;

// Field offsets in a short entry.
enum ShortField : UINTN {
  kAttributes = 11,
  kNtReserved = 12,  // the lower-case flags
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

// Low byte first: the bytes 0x34 0x12 give 0x1234. `at` + 1 must lie inside the entry.
inline UINT32 Get16(const RawEntry &entry, UINTN at) {
  return entry[at] | (UINT32(entry[at + 1]) << 8);
}
inline UINT32 Get32(const RawEntry &entry, UINTN at) {
  return Get16(entry, at) | (Get16(entry, at + 2) << 16);
}
inline void Put16(RawEntry &entry, UINTN at, UINT32 value) {
  entry[at] = UINT8(value);
  entry[at + 1] = UINT8(value >> 8);
}
inline void Put32(RawEntry &entry, UINTN at, UINT32 value) {
  Put16(entry, at, value & 0xFFFF);
  Put16(entry, at + 2, value >> 16);
}
// The cluster number is split into two 16-bit halves that are not next to each other, so Get32
// cannot read it.
inline UINT32 FirstCluster(const RawEntry &entry) {
  return Get16(entry, kClusterLow) | (Get16(entry, kClusterHigh) << 16);
}
// Both halves are written, so no high half of an earlier cluster number remains.
inline void SetFirstCluster(RawEntry &entry, UINT32 cluster) {
  Put16(entry, kClusterLow, cluster & 0xFFFF);
  Put16(entry, kClusterHigh, cluster >> 16);
}
inline bool IsDirectory(const RawEntry &entry) {
  return (entry[kAttributes] & kAttrDirectory) != 0;
}

}  // namespace FatCore
