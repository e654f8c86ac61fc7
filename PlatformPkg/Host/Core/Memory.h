// Pool and page memory with a synthetic memory map. Pool blocks come from a heap of size classes that the
// sanitizers still watch; pages come from an arena reserved below 4 GiB, so the map is real and 32-bit tables fit.
#pragma once

#include <Uefi.h>

#include "Core/AddressSet.h"
#include "Core/BlockHeap.h"

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

namespace hostfw {

class Memory {
 public:
  Memory();
  ~Memory();
  Memory(const Memory &) = delete;
  Memory &operator=(const Memory &) = delete;

  // Asked before each allocation a caller makes; true makes it fail with EFI_OUT_OF_RESOURCES.
  void SetFailurePolicy(std::function<bool()> policy) { failNext_ = std::move(policy); }

  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer);
  EFI_STATUS FreePool(VOID *buffer);
  EFI_STATUS AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                           EFI_PHYSICAL_ADDRESS *memory);
  EFI_STATUS FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages);
  EFI_STATUS GetMemoryMap(UINTN *mapSize, EFI_MEMORY_DESCRIPTOR *map, UINTN *mapKey, UINTN *descriptorSize,
                          UINT32 *descriptorVersion);
  UINTN MapKey() const { return mapKey_; }
  // A range outside the page arena that the map describes as it is (device registers, for instance).
  void DescribeRegion(UINT32 type, UINT64 start, UINT64 pages, UINT64 attributes);

  bool IsPool(const void *buffer) const { return pool_.Contains(buffer); }
  std::size_t PoolBlocks() const { return pool_.Size(); }

  // Larger than the structure, so that callers who step by sizeof instead of DescriptorSize are caught.
  static constexpr UINTN kDescriptorSize = 48;

 private:
  struct PageRange {
    UINT64 pages;
    EFI_MEMORY_TYPE type;
  };

  bool FindFree(EFI_ALLOCATE_TYPE type, UINT64 pages, EFI_PHYSICAL_ADDRESS hint, UINT64 *start) const;
  bool RangeIsFree(UINT64 start, UINT64 pages) const;

  std::function<bool()> failNext_;
  BlockHeap heap_;
  AddressSet pool_;                     // the live pool blocks, checked before a free reaches the heap
  std::map<UINT64, PageRange> ranges_;  // allocated page ranges by start address
  std::vector<EFI_MEMORY_DESCRIPTOR> regions_;
  UINT64 arenaStart_ = 0;
  UINT64 arenaPages_ = 0;
  UINTN mapKey_ = 1;
};

}  // namespace hostfw
