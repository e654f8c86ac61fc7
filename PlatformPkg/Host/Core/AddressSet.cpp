#include "Core/AddressSet.h"

#include <cstdint>
#include <utility>

namespace hostfw {
namespace {

constexpr std::size_t kFirstCapacity = 1024;

}  // namespace

std::size_t AddressSet::Home(const void *address) const {
  // Blocks are 16-byte aligned; the multiply spreads the rest over the high bits, which the shift keeps.
  const std::uint64_t key = reinterpret_cast<std::uintptr_t>(address) >> 4;
  const std::uint64_t mixed = key * 0x9E3779B97F4A7C15ull;
  return std::size_t(mixed >> 32) & (slots_.size() - 1);
}

std::size_t AddressSet::Find(const void *address) const {
  std::size_t slot = Home(address);
  while (slots_[slot] != nullptr && slots_[slot] != address) {
    slot = Next(slot);
  }
  return slot;
}

void AddressSet::Grow() {
  std::vector<const void *> old(slots_.empty() ? kFirstCapacity : slots_.size() * 2, nullptr);
  old.swap(slots_);
  for (const void *address : old) {
    if (address != nullptr) {
      slots_[Find(address)] = address;
    }
  }
}

void AddressSet::Insert(const void *address) {
  // At most a quarter full, so probe runs, which every erase walks to their end, stay short.
  if (4 * (count_ + 1) > slots_.size()) {
    Grow();
  }
  const std::size_t slot = Find(address);
  if (slots_[slot] == nullptr) {
    slots_[slot] = address;
    ++count_;
  }
}

bool AddressSet::Contains(const void *address) const {
  return !slots_.empty() && address != nullptr && slots_[Find(address)] == address;
}

bool AddressSet::Erase(const void *address) {
  if (slots_.empty() || address == nullptr) {
    return false;
  }
  std::size_t hole = Find(address);
  if (slots_[hole] != address) {
    return false;
  }
  slots_[hole] = nullptr;
  --count_;
  // Entries after the hole that could live in it move back, so no probe run is broken by the gap.
  for (std::size_t slot = Next(hole); slots_[slot] != nullptr; slot = Next(slot)) {
    const std::size_t home = Home(slots_[slot]);
    const bool reachesHole = hole <= slot ? (home <= hole || home > slot) : (home <= hole && home > slot);
    if (reachesHole) {
      slots_[hole] = std::exchange(slots_[slot], nullptr);
      hole = slot;
    }
  }
  return true;
}

}  // namespace hostfw
