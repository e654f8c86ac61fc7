// Helpers for the firmware tables the machine publishes: byte sums, little-endian fields, and copies placed
// in the machine's memory below 4 GiB (where 32-bit table pointers can reach them).
#pragma once

#include <Uefi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Machine.h"

namespace hostfw::tables {

std::uint8_t ByteSum(const std::uint8_t *bytes, std::size_t size);

template <typename Value>
Value FieldAt(const std::vector<std::uint8_t> &bytes, std::size_t offset) {
  Value value{};
  if (offset + sizeof value <= bytes.size()) {
    std::memcpy(&value, bytes.data() + offset, sizeof value);
  }
  return value;
}

template <typename Value>
void SetField(std::vector<std::uint8_t> &bytes, std::size_t offset, Value value) {
  if (offset + sizeof value <= bytes.size()) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
  }
}

// Rewrites a field of a checksummed structure and moves its checksum byte by the same amount, so that a
// structure whose checksum was right stays right and a wrong one stays wrong by what it was wrong by.
template <typename Value>
void PatchKeepingSum(std::vector<std::uint8_t> &bytes, std::size_t checksumOffset, std::size_t offset, Value value) {
  if (offset + sizeof value > bytes.size() || checksumOffset >= bytes.size()) {
    return;
  }
  const std::uint8_t before = ByteSum(bytes.data() + offset, sizeof value);
  SetField(bytes, offset, value);
  const std::uint8_t after = ByteSum(bytes.data() + offset, sizeof value);
  bytes[checksumOffset] = std::uint8_t(bytes[checksumOffset] + before - after);
}

// Sets the checksum byte so that the bytes sum to zero.
void SealChecksum(std::uint8_t *bytes, std::size_t size, std::size_t checksumOffset);

// A copy of the bytes in pages of the machine's memory below 4 GiB, at least minimumSize long with zeros
// after the bytes; its address, or 0 when the memory cannot be had.
UINT64 PlaceInMemory(Machine &machine, EFI_MEMORY_TYPE type, const std::vector<std::uint8_t> &bytes,
                     std::size_t minimumSize = 0);

}  // namespace hostfw::tables
