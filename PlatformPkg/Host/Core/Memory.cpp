/*
 * Serves pool and page requests and builds the memory map from its own records. Live pool blocks
 * are kept in a set beside the heap, while page ranges sit in ranges_ by start address, inside an
 * arena reserved without access rights. AllocatePages opens pages with mprotect and FreePages
 * closes them, so touching unallocated arena memory traps. Successful allocations and frees
 * advance mapKey_, which is how ExitBootServices detects an outdated map. Pool blocks advance the
 * key too, although the map does not list them.
 */
#include "Core/Memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace hostfw {
namespace {

constexpr UINT64 kArenaHint = 0x40000000;  // below 4 GiB and clear of the sanitizers' shadow memory
constexpr UINT64 kArenaSize = 512ull << 20;

bool ValidMemoryType(EFI_MEMORY_TYPE type) {
  const UINT32 value = type;
  if (value >= 0x70000000) {  // the OEM and OS loader ranges
    return true;
  }
  // Conventional, persistent and unaccepted memory are states the map can describe, not types a
  // caller may allocate.
  return value < EfiMaxMemoryType && value != EfiConventionalMemory && value != EfiPersistentMemory &&
         value != EfiUnacceptedMemoryType;
}

UINT64 AttributesOf(UINT32 type) {
  if (type == EfiRuntimeServicesCode || type == EfiRuntimeServicesData) {
    return EFI_MEMORY_WB | EFI_MEMORY_RUNTIME;
  }
  return EFI_MEMORY_WB;
}

}  // namespace

Memory::Memory() {
  // MAP_FIXED_NOREPLACE fails instead of displacing a mapping already at the hint. The second
  // attempt lets the kernel choose, so the arena may then lie above 4 GiB.
  void *arena = mmap(reinterpret_cast<void *>(kArenaHint), kArenaSize, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  if (arena == MAP_FAILED) {
    arena = mmap(nullptr, kArenaSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  }
  // If both attempts fail, the arena has zero pages and AllocatePages turns down every request by
  // its size check.
  if (arena != MAP_FAILED) {
    arenaStart_ = reinterpret_cast<UINT64>(arena);
    arenaPages_ = kArenaSize / EFI_PAGE_SIZE;
  }
}

Memory::~Memory() {
  // Blocks that were never freed go back to the heap here.
  pool_.ForEach([this](const void *block) { heap_.Free(const_cast<void *>(block)); });
  if (arenaPages_ != 0) {
    munmap(reinterpret_cast<void *>(arenaStart_), arenaPages_ * EFI_PAGE_SIZE);
  }
}

EFI_STATUS Memory::AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  if (buffer == nullptr || !ValidMemoryType(type)) {
    return EFI_INVALID_PARAMETER;
  }
  // The policy is asked after the argument checks, so malformed requests do not use up an injected
  // failure.
  if (failNext_ && failNext_()) {
    return EFI_OUT_OF_RESOURCES;
  }
  void *block = heap_.Allocate(size);
  if (block == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  pool_.Insert(block);
  ++mapKey_;
  *buffer = block;
  return EFI_SUCCESS;
}

EFI_STATUS Memory::FreePool(VOID *buffer) {
  // Erase doubles as the ownership check: a pointer that is not a live block stops here and never
  // reaches the heap.
  if (!pool_.Erase(buffer)) {
    return EFI_INVALID_PARAMETER;
  }
  heap_.Free(buffer);
  ++mapKey_;
  return EFI_SUCCESS;
}

bool Memory::RangeIsFree(UINT64 start, UINT64 pages) const {
  const UINT64 end = start + pages * EFI_PAGE_SIZE;
  // AllocatePages has already capped pages at the arena's size, so the product cannot overflow,
  // and a sum that wraps shows as end <= start.
  if (start < arenaStart_ || end > arenaStart_ + arenaPages_ * EFI_PAGE_SIZE || end <= start) {
    return false;
  }
  // Ranges never overlap, so checking the two neighbours is enough. With two pages allocated at
  // 0x3000, a request at 0x4000 fails on the previous range, which ends at 0x5000.
  auto next = ranges_.lower_bound(start);
  if (next != ranges_.end() && next->first < end) {
    return false;
  }
  if (next != ranges_.begin()) {
    auto previous = std::prev(next);
    if (previous->first + previous->second.pages * EFI_PAGE_SIZE > start) {
      return false;
    }
  }
  return true;
}

// Any-pages and max-address requests are placed top-down, as firmware does, in the highest gap that fits.
bool Memory::FindFree(EFI_ALLOCATE_TYPE type, UINT64 pages, EFI_PHYSICAL_ADDRESS hint, UINT64 *start) const {
  if (type == AllocateAddress) {
    *start = hint;
    return RangeIsFree(hint, pages);
  }
  const UINT64 size = pages * EFI_PAGE_SIZE;
  UINT64 top = arenaStart_ + arenaPages_ * EFI_PAGE_SIZE;
  // The hint is the highest usable address, inclusive: 0x40002FFF gives a top of 0x40003000, but
  // 0x40002800 gives 0x40002000, as a partial page is no use. Larger hints leave top alone, which
  // also keeps hint + 1 from wrapping.
  if (type == AllocateMaxAddress && hint < top - 1) {
    top = (hint + 1) & ~UINT64(EFI_PAGE_MASK);
  }
  // Each pass examines the gap above the range at it, and the pass at rend the gap below the
  // lowest range. If the arena ends at 0x60000000 and one page is taken at 0x5FFFE000, a one-page
  // request gets 0x5FFFF000, while a two-page request moves to the next gap and gets 0x5FFFC000.
  for (auto it = ranges_.rbegin();; ++it) {
    const UINT64 gapStart = it == ranges_.rend() ? arenaStart_ : it->first + it->second.pages * EFI_PAGE_SIZE;
    const UINT64 gapEnd =
        std::min(top, it == ranges_.rbegin() ? arenaStart_ + arenaPages_ * EFI_PAGE_SIZE : std::prev(it)->first);
    // The size is added, not subtracted from the gap, because a lowered top can put gapEnd below
    // gapStart and an unsigned difference would wrap.
    if (gapEnd >= gapStart + size && gapEnd - size >= arenaStart_) {
      *start = gapEnd - size;
      return true;
    }
    if (it == ranges_.rend()) {
      return false;
    }
  }
}

EFI_STATUS Memory::AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                 EFI_PHYSICAL_ADDRESS *memory) {
  if (type >= MaxAllocateType || !ValidMemoryType(memoryType) || memory == nullptr || pages == 0) {
    return EFI_INVALID_PARAMETER;
  }
  // Only a fixed address must be aligned; for a maximum address the value is a limit that FindFree
  // rounds.
  if (type == AllocateAddress && (*memory & EFI_PAGE_MASK) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (failNext_ && failNext_()) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (pages > arenaPages_) {
    return type == AllocateAnyPages ? EFI_OUT_OF_RESOURCES : EFI_NOT_FOUND;
  }
  UINT64 start = 0;
  if (!FindFree(type, pages, *memory, &start)) {
    return type == AllocateAnyPages ? EFI_OUT_OF_RESOURCES : EFI_NOT_FOUND;
  }
  // Access is opened before the range is recorded, so a failure leaves the records and the map key
  // unchanged.
  if (mprotect(reinterpret_cast<void *>(start), pages * EFI_PAGE_SIZE, PROT_READ | PROT_WRITE) != 0) {
    return EFI_OUT_OF_RESOURCES;
  }
  ranges_.emplace(start, PageRange{pages, memoryType});
  ++mapKey_;
  *memory = start;
  return EFI_SUCCESS;
}

EFI_STATUS Memory::FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  if ((memory & EFI_PAGE_MASK) != 0 || pages == 0) {
    return EFI_INVALID_PARAMETER;
  }
  // Stepping back from upper_bound gives the last range that starts at or below memory, the only
  // one that can contain it.
  auto it = ranges_.upper_bound(memory);
  if (it == ranges_.begin()) {
    return EFI_NOT_FOUND;
  }
  --it;
  const UINT64 rangeStart = it->first;
  // A copy is needed because the range is erased before its type is used again.
  const PageRange range = it->second;
  const UINT64 rangeEnd = rangeStart + range.pages * EFI_PAGE_SIZE;
  const UINT64 end = memory + pages * EFI_PAGE_SIZE;
  // The request must fit in one recorded range; a free that spans two adjacent allocations is
  // refused.
  if (end > rangeEnd || end <= memory) {
    return EFI_NOT_FOUND;
  }
  // A part of a range may be freed; what is left on either side stays allocated.
  ranges_.erase(it);
  // Freeing the page at 0x2000 from a four-page range at 0x1000 leaves one page at 0x1000 and two
  // at 0x3000, both with the old type.
  if (memory > rangeStart) {
    ranges_.emplace(rangeStart, PageRange{(memory - rangeStart) / EFI_PAGE_SIZE, range.type});
  }
  if (end < rangeEnd) {
    ranges_.emplace(end, PageRange{(rangeEnd - end) / EFI_PAGE_SIZE, range.type});
  }
  // Dropping the pages discards their contents, so a later allocation there reads as zeros.
  madvise(reinterpret_cast<void *>(memory), pages * EFI_PAGE_SIZE, MADV_DONTNEED);
  mprotect(reinterpret_cast<void *>(memory), pages * EFI_PAGE_SIZE, PROT_NONE);
  ++mapKey_;
  return EFI_SUCCESS;
}

void Memory::DescribeRegion(UINT32 type, UINT64 start, UINT64 pages, UINT64 attributes) {
  regions_.push_back({type, start, 0, pages, attributes});
  ++mapKey_;
}

EFI_STATUS Memory::GetMemoryMap(UINTN *mapSize, EFI_MEMORY_DESCRIPTOR *map, UINTN *mapKey, UINTN *descriptorSize,
                                UINT32 *descriptorVersion) {
  if (mapSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_MEMORY_DESCRIPTOR> descriptors;
  auto add = [&](UINT32 type, UINT64 start, UINT64 pages) {
    // Adjacent allocations leave a gap of zero pages, which gets no entry.
    if (pages != 0) {
      descriptors.push_back({type, start, 0, pages, AttributesOf(type)});
    }
  };
  UINT64 cursor = arenaStart_;
  for (const auto &[start, range] : ranges_) {
    add(EfiConventionalMemory, cursor, (start - cursor) / EFI_PAGE_SIZE);
    add(range.type, start, range.pages);
    cursor = start + range.pages * EFI_PAGE_SIZE;
  }
  add(EfiConventionalMemory, cursor, (arenaStart_ + arenaPages_ * EFI_PAGE_SIZE - cursor) / EFI_PAGE_SIZE);
  descriptors.insert(descriptors.end(), regions_.begin(), regions_.end());
  // Described regions were appended after the arena's entries and may lie on either side of it, so
  // address order is restored here.
  std::sort(descriptors.begin(), descriptors.end(), [](const EFI_MEMORY_DESCRIPTOR &a, const EFI_MEMORY_DESCRIPTOR &b) {
    return a.PhysicalStart < b.PhysicalStart;
  });

  const UINTN needed = descriptors.size() * kDescriptorSize;
  // Stride and version are reported before the size check, so a sizing call learns them even when
  // it passes a null map.
  if (descriptorSize != nullptr) {
    *descriptorSize = kDescriptorSize;
  }
  if (descriptorVersion != nullptr) {
    *descriptorVersion = EFI_MEMORY_DESCRIPTOR_VERSION;
  }
  if (*mapSize < needed) {
    *mapSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (map == nullptr || mapKey == nullptr || descriptorSize == nullptr || descriptorVersion == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *out = reinterpret_cast<UINT8 *>(map);
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    // Slots are 48 bytes apart, so three descriptors need 144 bytes and the third starts at 96.
    // Clearing the slot first zeroes the tail behind the structure.
    std::memset(out + i * kDescriptorSize, 0, kDescriptorSize);
    std::memcpy(out + i * kDescriptorSize, &descriptors[i], sizeof descriptors[i]);
  }
  *mapSize = needed;
  *mapKey = mapKey_;
  return EFI_SUCCESS;
}

}  // namespace hostfw
