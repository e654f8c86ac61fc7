// The element walk shared by the root bridge and PCI I/O accesses: a width code names the element size and
// whether the address (FIFO) or the buffer (fill) stays in place while the other moves.
#pragma once

#include <Uefi.h>

#include <cstdint>
#include <cstring>

namespace hostfw::pci {

struct ElementWalk {
  unsigned size;      // 1, 2, 4 or 8 bytes
  bool addressMoves;  // not for FIFO widths
  bool bufferMoves;   // not for fill widths
};

// The walk a width code (0-11, as both protocols number them) stands for; false for any other code.
inline bool WalkOf(UINT32 width, ElementWalk &walk) {
  if (width >= 12) {
    return false;
  }
  walk = {1u << (width & 3), width < 4 || width >= 8, width < 8};
  return true;
}

// Calls access(address, element) for each of count elements, element pointing into the caller's buffer;
// stops at the first failure.
template <typename Access>
EFI_STATUS WalkElements(const ElementWalk &walk, UINT64 address, UINTN count, VOID *buffer, Access access) {
  auto *bytes = static_cast<std::uint8_t *>(buffer);
  for (UINTN i = 0; i < count; ++i) {
    const EFI_STATUS status = access(address, bytes);
    if (EFI_ERROR(status)) {
      return status;
    }
    address += walk.addressMoves ? walk.size : 0;
    bytes += walk.bufferMoves ? walk.size : 0;
  }
  return EFI_SUCCESS;
}

// The bytes an access touches at the device: count elements, or one when the address stays in place. False
// when the span overflows.
inline bool SpanOf(const ElementWalk &walk, UINTN count, UINT64 &span) {
  if (!walk.addressMoves) {
    span = walk.size;
    return true;
  }
  if (count > UINT64(-1) / walk.size) {
    return false;
  }
  span = count * walk.size;
  return true;
}

inline UINT64 LoadElement(const std::uint8_t *element, unsigned size) {
  UINT64 value = 0;
  std::memcpy(&value, element, size);
  return value;
}

inline void StoreElement(std::uint8_t *element, unsigned size, UINT64 value) {
  std::memcpy(element, &value, size);
}

}  // namespace hostfw::pci
