// Little-endian bytes written field by field, for the fixtures that build firmware tables and
// configuration spaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace hostfw::fixtures {

class ByteWriter {
 public:
  ByteWriter &u8(std::uint64_t value) { return put(value, 1); }
  ByteWriter &u16(std::uint64_t value) { return put(value, 2); }
  ByteWriter &u24(std::uint64_t value) { return put(value, 3); }
  ByteWriter &u32(std::uint64_t value) { return put(value, 4); }
  ByteWriter &u64(std::uint64_t value) { return put(value, 8); }
  ByteWriter &zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
  }
  // The characters without a terminator, cut or padded with padding to size when size is given.
  ByteWriter &chars(std::string_view text, std::size_t size = std::string_view::npos, char padding = ' ') {
    const std::size_t count = size == std::string_view::npos ? text.size() : size;
    for (std::size_t i = 0; i < count; ++i) {
      bytes_.push_back(std::uint8_t(i < text.size() ? text[i] : padding));
    }
    return *this;
  }
  ByteWriter &append(const std::vector<std::uint8_t> &bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // A Generic Address Structure: space, bit width, bit offset, access size and address.
  ByteWriter &gas(std::uint8_t space, std::uint8_t width, std::uint8_t offset, std::uint8_t access,
                  std::uint64_t address) {
    return u8(space).u8(width).u8(offset).u8(access).u64(address);
  }
  void set(std::size_t offset, std::uint64_t value, unsigned size) {
    for (unsigned i = 0; i < size; ++i) {
      bytes_[offset + i] = std::uint8_t(value >> (8 * i));
    }
  }

  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t> &bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  ByteWriter &put(std::uint64_t value, unsigned size) {
    for (unsigned i = 0; i < size; ++i) {
      bytes_.push_back(std::uint8_t(value >> (8 * i)));
    }
    return *this;
  }

  std::vector<std::uint8_t> bytes_;
};

}  // namespace hostfw::fixtures
