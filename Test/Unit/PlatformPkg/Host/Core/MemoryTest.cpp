/*
 * Runs the boot-service memory calls: pool, pages, the memory map, injected allocation failures,
 * and the copy and fill helpers. Each test has its own fixture object and so its own machine. The
 * page tests allocate through the service table, copy the map with ReadMap and look addresses up
 * in the copy with Covering. Such a copy does not follow later changes, so a test reads the map
 * again to see the effect of a free.
 */
#include "MachineTest.h"

#include <cstring>
#include <vector>

namespace hostfw::test {
namespace {

using MemoryTest = MachineTest;

struct Map {
  std::vector<EFI_MEMORY_DESCRIPTOR> descriptors;
  UINTN key = 0;
};

// Asks twice: the call with size zero fails but reports the bytes needed, and the second fills a
// buffer of that size. The buffer is a vector, not pool from the services, because a pool
// allocation would itself change the map between the calls.
Map ReadMap(EFI_BOOT_SERVICES *bs) {
  UINTN size = 0;
  UINTN key = 0;
  UINTN descriptorSize = 0;
  UINT32 version = 0;
  EXPECT_EQ(bs->GetMemoryMap(&size, nullptr, &key, &descriptorSize, &version), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(version, EFI_MEMORY_DESCRIPTOR_VERSION);
  EXPECT_GE(descriptorSize, sizeof(EFI_MEMORY_DESCRIPTOR));
  std::vector<UINT8> raw(size);
  EXPECT_EQ(
      bs->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(raw.data()), &key, &descriptorSize, &version),
      EFI_SUCCESS);
  Map map{{}, key};
  // Steps by the reported descriptor size, which may exceed the struct. With a size of 96 and a
  // step of 48, entries are read at 0 and 48.
  for (UINTN offset = 0; offset + descriptorSize <= size; offset += descriptorSize) {
    EFI_MEMORY_DESCRIPTOR descriptor;
    std::memcpy(&descriptor, raw.data() + offset, sizeof descriptor);
    map.descriptors.push_back(descriptor);
  }
  return map;
}

// Treats each range as half open: 3 pages at 0x10000 cover 0x10000 to 0x12FFF. The result points
// into the given map and dies with it; null means that no range holds the address.
const EFI_MEMORY_DESCRIPTOR *Covering(const Map &map, EFI_PHYSICAL_ADDRESS address) {
  for (const auto &d : map.descriptors) {
    if (address >= d.PhysicalStart && address < d.PhysicalStart + d.NumberOfPages * EFI_PAGE_SIZE) {
      return &d;
    }
  }
  return nullptr;
}

TEST_F(MemoryTest, PoolRefusesBadTypesAndPointers) {
  VOID *buffer = nullptr;
  const EFI_MEMORY_TYPE bad[] = {EfiConventionalMemory, EfiPersistentMemory, EfiMaxMemoryType,
                                 EFI_MEMORY_TYPE(0x6FFFFFFF)};
  for (EFI_MEMORY_TYPE type : bad) {
    EXPECT_EQ(bs->AllocatePool(type, 8, &buffer), EFI_INVALID_PARAMETER) << type;
  }
  EXPECT_EQ(bs->AllocatePool(EfiBootServicesData, 8, nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(bs->AllocatePool(EFI_MEMORY_TYPE(0x80000001), 16, &buffer), EFI_SUCCESS);  // an OS loader type
  EXPECT_EQ(reinterpret_cast<UINTN>(buffer) % 8, 0u);
  // A pointer into a block is refused and the block stays allocated, so the true pointer can still
  // be freed next.
  EXPECT_EQ(bs->FreePool(static_cast<UINT8 *>(buffer) + 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->FreePool(buffer), EFI_SUCCESS);
  EXPECT_EQ(bs->FreePool(buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(machine.GetMemory().PoolBlocks(), 0u);
}

TEST_F(MemoryTest, PagesAreMappedWritableAndShowInTheMap) {
  EFI_PHYSICAL_ADDRESS address = 0;
  ASSERT_EQ(bs->AllocatePages(AllocateAnyPages, EfiLoaderData, 3, &address), EFI_SUCCESS);
  EXPECT_EQ(address & EFI_PAGE_MASK, 0u);
  // Writing all three pages shows that they are backed by real memory; an unmapped page would
  // fault here.
  std::memset(reinterpret_cast<void *>(address), 0x5A, 3 * EFI_PAGE_SIZE);
  const Map map = ReadMap(bs);
  const EFI_MEMORY_DESCRIPTOR *d = Covering(map, address);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Type, EfiLoaderData);
  EXPECT_EQ(d->PhysicalStart, address);
  // An exact count of 3 means that the range was not merged with a neighbour.
  EXPECT_EQ(d->NumberOfPages, 3u);
  // The map is sorted and its ranges do not overlap.
  for (std::size_t i = 1; i < map.descriptors.size(); ++i) {
    const auto &previous = map.descriptors[i - 1];
    EXPECT_LE(previous.PhysicalStart + previous.NumberOfPages * EFI_PAGE_SIZE, map.descriptors[i].PhysicalStart);
  }
  EXPECT_EQ(bs->FreePages(address, 3), EFI_SUCCESS);
  EXPECT_EQ(Covering(ReadMap(bs), address)->Type, EfiConventionalMemory);
}

TEST_F(MemoryTest, PagesBelowAnAddressAndAtAnAddress) {
  // The address is both input, the highest byte allowed, and output, the start of the page given.
  EFI_PHYSICAL_ADDRESS address = 0xFFFFFFFF;
  ASSERT_EQ(bs->AllocatePages(AllocateMaxAddress, EfiACPIReclaimMemory, 1, &address), EFI_SUCCESS);
  // The last byte counts, not the first: a page at 0xFFFFF000 ends at 0xFFFFFFFF and just fits.
  EXPECT_LE(address + EFI_PAGE_SIZE - 1, 0xFFFFFFFFu);
  EFI_PHYSICAL_ADDRESS same = address;
  EXPECT_EQ(bs->AllocatePages(AllocateAddress, EfiBootServicesData, 1, &same), EFI_NOT_FOUND);
  EFI_PHYSICAL_ADDRESS below = address - EFI_PAGE_SIZE;
  EXPECT_EQ(bs->AllocatePages(AllocateAddress, EfiBootServicesData, 1, &below), EFI_SUCCESS);
  EXPECT_EQ(below, address - EFI_PAGE_SIZE);
  EFI_PHYSICAL_ADDRESS unaligned = below + 1;
  EXPECT_EQ(bs->AllocatePages(AllocateAddress, EfiBootServicesData, 1, &unaligned), EFI_INVALID_PARAMETER);
  // A page at 0x1000 would end at 0x1FFF, above this limit, so the request finds nothing.
  EFI_PHYSICAL_ADDRESS nowhere = 0x1000;
  EXPECT_EQ(bs->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &nowhere), EFI_NOT_FOUND);
  EXPECT_EQ(bs->AllocatePages(MaxAllocateType, EfiBootServicesData, 1, &nowhere), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->FreePages(address, 1), EFI_SUCCESS);
  EXPECT_EQ(bs->FreePages(below, 1), EFI_SUCCESS);
}

TEST_F(MemoryTest, FreePagesTakesPartsOfARangeAndRefusesWhatIsNotAllocated) {
  EFI_PHYSICAL_ADDRESS address = 0;
  ASSERT_EQ(bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 4, &address), EFI_SUCCESS);
  EXPECT_EQ(bs->FreePages(address + 1, 1), EFI_INVALID_PARAMETER);
  // One page more than the four allocated: the call fails as a whole and frees none of them.
  EXPECT_EQ(bs->FreePages(address, 5), EFI_NOT_FOUND);
  // Frees pages 1 and 2 of 0 to 3, which splits the range and leaves pages 0 and 3 allocated.
  EXPECT_EQ(bs->FreePages(address + EFI_PAGE_SIZE, 2), EFI_SUCCESS);
  const Map map = ReadMap(bs);
  EXPECT_EQ(Covering(map, address)->Type, EfiBootServicesData);
  EXPECT_EQ(Covering(map, address + EFI_PAGE_SIZE)->Type, EfiConventionalMemory);
  EXPECT_EQ(Covering(map, address + 3 * EFI_PAGE_SIZE)->Type, EfiBootServicesData);
  EXPECT_EQ(bs->FreePages(address + EFI_PAGE_SIZE, 1), EFI_NOT_FOUND);
  EXPECT_EQ(bs->FreePages(address, 1), EFI_SUCCESS);
  EXPECT_EQ(bs->FreePages(address + 3 * EFI_PAGE_SIZE, 1), EFI_SUCCESS);
}

TEST_F(MemoryTest, MapKeyChangesWithEveryAllocation) {
  const UINTN first = ReadMap(bs).key;
  VOID *buffer = nullptr;
  ASSERT_EQ(bs->AllocatePool(EfiBootServicesData, 8, &buffer), EFI_SUCCESS);
  const UINTN second = ReadMap(bs).key;
  EXPECT_NE(first, second);
  EXPECT_EQ(bs->FreePool(buffer), EFI_SUCCESS);
  EXPECT_NE(ReadMap(bs).key, second);
}

TEST_F(MemoryTest, GetMemoryMapAnswersTooSmallWithTheSize) {
  UINTN size = 1;
  UINTN key = 0;
  UINTN descriptorSize = 0;
  UINT32 version = 0;
  EFI_MEMORY_DESCRIPTOR one{};
  EXPECT_EQ(bs->GetMemoryMap(nullptr, &one, &key, &descriptorSize, &version), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->GetMemoryMap(&size, &one, &key, &descriptorSize, &version), EFI_BUFFER_TOO_SMALL);
  EXPECT_GT(size, 1u);
  EXPECT_EQ(size % descriptorSize, 0u);
  // The size is now large enough, so the null buffer is itself the error; with too small a size it
  // is accepted, as ReadMap relies on.
  EXPECT_EQ(bs->GetMemoryMap(&size, nullptr, &key, &descriptorSize, &version), EFI_INVALID_PARAMETER);
}

TEST_F(MemoryTest, FailureInjectionFailsTheNthAllocationOnly) {
  machine.Failures().FailNth(2);
  VOID *first = nullptr;
  VOID *second = nullptr;
  EFI_PHYSICAL_ADDRESS pages = 0;
  EXPECT_EQ(bs->AllocatePool(EfiBootServicesData, 8, &first), EFI_SUCCESS);
  // Pool and page allocations share one count: this is the second, so it fails, and the third
  // succeeds again.
  EXPECT_EQ(bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &pages), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(bs->AllocatePool(EfiBootServicesData, 8, &second), EFI_SUCCESS);
  EXPECT_EQ(bs->FreePool(first), EFI_SUCCESS);
  EXPECT_EQ(bs->FreePool(second), EFI_SUCCESS);
}

TEST_F(MemoryTest, FailureInjectionReachesPoolTheServicesAllocate) {
  // With zero allocations allowed to the firmware image, the handle array that the service
  // allocates for its caller is the first to fail.
  machine.Failures().FailImageAfter(machine.FirmwareImage(), 0);
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  EXPECT_EQ(bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(handles, nullptr);
}

TEST_F(MemoryTest, CopyMemHandlesOverlapAndSetMemFills) {
  char text[] = "abcdef";
  // Source and target overlap by three bytes. A plain forward copy would read bytes it had already
  // overwritten and give "aaaaaf".
  bs->CopyMem(text + 1, text, 4);
  EXPECT_STREQ(text, "aabcdf");
  bs->SetMem(text, 3, 'z');
  EXPECT_STREQ(text, "zzzcdf");
}

}  // namespace
}  // namespace hostfw::test
