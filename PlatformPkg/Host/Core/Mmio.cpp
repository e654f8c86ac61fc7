/*
 * Directs register accesses to the device whose address range holds them. The table's functions
 * carry no context, so they find the bus through Machine::Current(), and reads and writes share
 * Route for the width and range checks.
 */
#include "Core/Mmio.h"

#include "Core/Machine.h"

namespace hostfw {
namespace {

UINT64 EFIAPI TableRead(UINTN address, UINTN width) {
  return Machine::Current().Bus().Read(address, width);
}
VOID EFIAPI TableWrite(UINTN address, UINTN width, UINT64 value) {
  Machine::Current().Bus().Write(address, width, value);
}

bool ValidWidth(UINTN width) {
  return width == 1 || width == 2 || width == 4 || width == 8;
}

}  // namespace

MmioBus::MmioBus() : table_{VYX_HOST_MMIO_TABLE_REVISION, TableRead, TableWrite} {}

bool MmioBus::Add(UINT64 base, UINT64 size, MmioDevice &device) {
  // Empty ranges and ranges that wrap past the top of the address space are refused.
  if (size == 0 || base + size < base) {
    return false;
  }
  // Stored ranges are disjoint, so only the neighbours on each side can overlap.
  auto next = ranges_.lower_bound(base);
  if (next != ranges_.end() && next->first < base + size) {
    return false;
  }
  if (next != ranges_.begin() && std::prev(next)->first + std::prev(next)->second.size > base) {
    return false;
  }
  ranges_.emplace(base, Range{size, &device});
  return true;
}

MmioDevice *MmioBus::Route(UINT64 address, UINTN width, UINT64 *offset) {
  if (!ValidWidth(width)) {
    return nullptr;
  }
  auto it = ranges_.upper_bound(address);
  if (it == ranges_.begin()) {
    return nullptr;
  }
  --it;
  const UINT64 start = it->first;
  // Comparing the bytes left avoids an overflowing sum: at offset 0xFFE of a 0x1000-byte device, 2
  // bytes remain and a 4-byte access is refused.
  if (address - start >= it->second.size || it->second.size - (address - start) < width) {
    return nullptr;
  }
  *offset = address - start;
  return it->second.device;
}

UINT64 MmioBus::Read(UINT64 address, UINTN width) {
  UINT64 offset = 0;
  MmioDevice *device = Route(address, width, &offset);
  if (device == nullptr) {
    // All 64 bits are set, whatever the width.
    return ~UINT64(0);
  }
  return device->Read(offset, unsigned(width));
}

void MmioBus::Write(UINT64 address, UINTN width, UINT64 value) {
  UINT64 offset = 0;
  if (MmioDevice *device = Route(address, width, &offset)) {
    device->Write(offset, unsigned(width), value);
  }
}

}  // namespace hostfw
