// The IEEE 802.3 CRC-32 (reflected polynomial 0xEDB88320), as CalculateCrc32 and the table headers use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostfw {

std::uint32_t Crc32(const void *data, std::size_t size);

}  // namespace hostfw
