/*
 * Computes checksum bytes and copies tables into zeroed pages; the placed table is a copy, so
 * later changes to the vector do not reach it.
 */
#include "Devices/Tables/TableBytes.h"

#include <algorithm>

namespace hostfw::tables {

std::uint8_t ByteSum(const std::uint8_t *bytes, std::size_t size) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    sum = std::uint8_t(sum + bytes[i]);
  }
  return sum;
}

void SealChecksum(std::uint8_t *bytes, std::size_t size, std::size_t checksumOffset) {
  bytes[checksumOffset] = 0;
  // With the checksum byte counted as 0, a sum of 0x30 gives 0xD0, and a sum of 0 gives 0x100,
  // which narrows to 0.
  bytes[checksumOffset] = std::uint8_t(0x100 - ByteSum(bytes, size));
}

UINT64 PlaceInMemory(Machine &machine, EFI_MEMORY_TYPE type, const std::vector<std::uint8_t> &bytes,
                     std::size_t minimumSize) {
  // At least one byte is asked for, so empty input still gets a page and a real address.
  const std::size_t size = std::max({bytes.size(), minimumSize, std::size_t(1)});
  const UINTN pages = (size + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE;
  // AllocateMaxAddress takes the highest acceptable address here and replaces it with the
  // allocated one.
  EFI_PHYSICAL_ADDRESS address = 0xFFFFFFFF;
  if (EFI_ERROR(machine.GetMemory().AllocatePages(AllocateMaxAddress, type, pages, &address))) {
    return 0;
  }
  auto *target = reinterpret_cast<std::uint8_t *>(address);
  std::memset(target, 0, pages * EFI_PAGE_SIZE);
  std::copy(bytes.begin(), bytes.end(), target);
  return address;
}

}  // namespace hostfw::tables
