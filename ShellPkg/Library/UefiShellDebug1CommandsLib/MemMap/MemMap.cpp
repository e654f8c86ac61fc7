/*
 * Prints the firmware's memory map and sums its pages by type, as aligned columns or as
 * comma-separated standard format output. ReadMap fetches the map into a pool buffer, and ShowMap
 * walks it once, printing descriptors and filling a MEMMAP_TOTALS on the way. The totals then go
 * to PrintSummary or PrintSfoSummary, depending on the flag. Types without a name of their own are
 * gathered in a sorted linked list, which ShowMap frees after the summary has been printed.
 */
#include "MemMap.h"

#include <Internal/ShellPool.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

constexpr SHELL_FLAG_ITEM kMemMapFlags[] = {{u"-sfo", ShellFlagPlain}, {nullptr, ShellFlagPlain}};
// Types 0 to 14 have a row in kTypeNames and a slot in MEMMAP_TOTALS::Pages; larger numbers go
// through CountOther.
constexpr UINT32 kNamedTypes = 15;

struct MEMMAP_TYPE_NAME {
  CONST CHAR16 *Name;
  CONST CHAR16 *SfoName;
  // Whether the pages count as memory in the grand total; the type's own sum is kept either way.
  BOOLEAN InTotal;
};

// Indexed directly by the descriptor's Type, so the rows must stay in the numeric order of
// EFI_MEMORY_TYPE.
constexpr MEMMAP_TYPE_NAME kTypeNames[kNamedTypes] = {
    {u"Reserved", u"Reserved", FALSE},
    {u"LoaderCode", u"LoaderCode", TRUE},
    {u"LoaderData", u"LoaderData", TRUE},
    {u"BS_Code", u"BootServiceCode", TRUE},
    {u"BS_Data", u"BootServiceData", TRUE},
    {u"RT_Code", u"RuntimeCode", TRUE},
    {u"RT_Data", u"RuntimeData", TRUE},
    {u"Available", u"Available", TRUE},
    {u"Unusable", u"UnusableMemory", FALSE},
    {u"ACPI_Recl", u"ACPIReclaimMemory", TRUE},
    {u"ACPI_NVS", u"ACPIMemoryNVS", TRUE},
    {u"MMIO", u"MemoryMappedIO", FALSE},
    {u"MMIO_Port", u"MemoryMappedIOPortSpace", FALSE},
    {u"PalCode", u"PalCode", TRUE},
    {u"Persistent", u"Persistent", TRUE},
};

// Pages of one type number of 15 and above; the list is kept in ascending type order.
struct MEMMAP_OTHER_TYPE {
  UINT32 Type;
  UINT64 Pages;
  MEMMAP_OTHER_TYPE *Next;
};

// Must start zeroed, since the counts are added to and Others is followed until null. The records
// behind Others are pool allocations that belong to this structure's user.
struct MEMMAP_TOTALS {
  UINT64 Pages[kNamedTypes];
  UINT64 Total;
  MEMMAP_OTHER_TYPE *Others;
};

VOID CountOther(MEMMAP_TOTALS &Totals, UINT32 Type, UINT64 Pages) {
  // Link points at the pointer to be changed, either the list head or a record's Next, so
  // inserting at the front needs no special case. With 0x70000000 and 0x80000000 in the list,
  // 0x75000000 stops at the first record's Next and goes in between.
  MEMMAP_OTHER_TYPE **Link = &Totals.Others;
  while (*Link != nullptr && (*Link)->Type < Type) {
    Link = &(*Link)->Next;
  }
  if (*Link == nullptr || (*Link)->Type != Type) {
    auto *Record = static_cast<MEMMAP_OTHER_TYPE *>(PoolAllocZero(sizeof(MEMMAP_OTHER_TYPE)));
    if (Record == nullptr) {
      return;  // these pages count in the total only
    }
    Record->Type = Type;
    Record->Next = *Link;
    *Link = Record;
  }
  (*Link)->Pages += Pages;
}

constexpr UINT64 Bytes(UINT64 Pages) {
  return Pages * EFI_PAGE_SIZE;
}

VOID PrintSummary(CONST MEMMAP_TOTALS &Totals) {
  // The categories in the order of the summary text.
  constexpr UINT32 kOrder[] = {EfiReservedMemoryType,
                               EfiLoaderCode,
                               EfiLoaderData,
                               EfiBootServicesCode,
                               EfiBootServicesData,
                               EfiRuntimeServicesCode,
                               EfiRuntimeServicesData,
                               EfiACPIReclaimMemory,
                               EfiACPIMemoryNVS,
                               EfiMemoryMappedIO,
                               EfiMemoryMappedIOPortSpace,
                               EfiPalCode,
                               EfiConventionalMemory,
                               EfiPersistentMemory};
  // Holds pages and bytes in pairs, 14 categories giving 28 values. Available is entry 12 of
  // kOrder and so fills Values[24] and Values[25].
  UINT64 Values[2 * (sizeof(kOrder) / sizeof(kOrder[0]))];
  for (UINTN Index = 0; Index < sizeof(kOrder) / sizeof(kOrder[0]); Index++) {
    Values[2 * Index] = Totals.Pages[kOrder[Index]];
    Values[2 * Index + 1] = Bytes(Totals.Pages[kOrder[Index]]);
  }
  // The values are passed one by one because the text has a fixed set of placeholders. A new
  // category needs a kOrder entry, two more arguments here and a line in the text, all at the same
  // position. Unusable memory has no line in this summary.
  ShellPrintHiiAt(-1, -1, nullptr, STR_MEMMAP_LIST_SUMM, gDebug1PackageHandle, Values[0], Values[1], Values[2],
                  Values[3], Values[4], Values[5], Values[6], Values[7], Values[8], Values[9], Values[10], Values[11],
                  Values[12], Values[13], Values[14], Values[15], Values[16], Values[17], Values[18], Values[19],
                  Values[20], Values[21], Values[22], Values[23], Values[24], Values[25], Values[26], Values[27]);
  for (CONST MEMMAP_OTHER_TYPE *Other = Totals.Others; Other != nullptr; Other = Other->Next) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_MEMMAP_LIST_SUMM_OTHER, gDebug1PackageHandle, Other->Type, Other->Pages,
                    Bytes(Other->Pages));
  }
  // The division drops the remainder: 511 pages are 2093056 bytes and show as 1 MB.
  ShellPrintHiiAt(-1, -1, nullptr, STR_MEMMAP_LIST_SUMM_TOTAL, gDebug1PackageHandle, Bytes(Totals.Total) / 1048576,
                  Bytes(Totals.Total));
}

VOID PrintSfoSummary(CONST MEMMAP_TOTALS &Totals) {
  CONST UINT64 *Pages = Totals.Pages;
  // Sixteen byte counts, the total first, in the fixed field order of the text. Types of 15 and
  // above have no field here and show up only within the total.
  ShellPrintHiiAt(
      -1, -1, nullptr, STR_MEMMAP_LIST_SUMM_SFO, gDebug1PackageHandle, Bytes(Totals.Total),
      Bytes(Pages[EfiReservedMemoryType]), Bytes(Pages[EfiBootServicesCode]), Bytes(Pages[EfiBootServicesData]),
      Bytes(Pages[EfiRuntimeServicesCode]), Bytes(Pages[EfiRuntimeServicesData]), Bytes(Pages[EfiLoaderCode]),
      Bytes(Pages[EfiLoaderData]), Bytes(Pages[EfiConventionalMemory]), Bytes(Pages[EfiMemoryMappedIO]),
      Bytes(Pages[EfiMemoryMappedIOPortSpace]), Bytes(Pages[EfiUnusableMemory]), Bytes(Pages[EfiACPIReclaimMemory]),
      Bytes(Pages[EfiACPIMemoryNVS]), Bytes(Pages[EfiPalCode]), Bytes(Pages[EfiPersistentMemory]));
}

// The map in a pool buffer with room for a few more descriptors than the first answer asked for.
EFI_MEMORY_DESCRIPTOR *ReadMap(UINTN *MapSize, UINTN *DescriptorSize) {
  UINTN MapKey = 0;
  UINT32 Version = 0;
  *MapSize = 0;
  // Asking with a size of 0 must fail with EFI_BUFFER_TOO_SMALL, and that answer supplies the size
  // needed. Any other status leaves no size to work with.
  if (gBS->GetMemoryMap(MapSize, nullptr, &MapKey, DescriptorSize, &Version) != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  *MapSize += 1024;
  // This allocation can itself split a free range and lengthen the map, hence the 1024 spare
  // bytes; at 48 bytes a descriptor that is room for 21 more.
  auto *Map = static_cast<EFI_MEMORY_DESCRIPTOR *>(PoolAllocZero(*MapSize));
  if (Map == nullptr) {
    return nullptr;
  }
  // The second call sets MapSize to the bytes really filled in. A descriptor size below the
  // structure's would let reads run past an entry, and 0 would keep the loop in ShowMap from
  // advancing.
  if (EFI_ERROR(gBS->GetMemoryMap(MapSize, Map, &MapKey, DescriptorSize, &Version)) ||
      Version != EFI_MEMORY_DESCRIPTOR_VERSION || *DescriptorSize < sizeof(EFI_MEMORY_DESCRIPTOR)) {
    PoolFree(Map);
    return nullptr;
  }
  return Map;
}

SHELL_STATUS ShowMap(BOOLEAN Sfo) {
  UINTN MapSize = 0;
  UINTN DescriptorSize = 0;
  EFI_MEMORY_DESCRIPTOR *Map = ReadMap(&MapSize, &DescriptorSize);
  ShellPoolGuard Guard{Map};
  if (Map == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_MEMMAP_GET_FAILED, gDebug1PackageHandle, u"memmap");
    return SHELL_ACCESS_DENIED;
  }
  if (Sfo) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_SFO_HEADER, gDebug1PackageHandle, u"memmap");
  } else {
    ShellPrintHiiAt(-1, -1, nullptr, STR_MEMMAP_LIST_ITEM_HEAD, gDebug1PackageHandle);
  }
  MEMMAP_TOTALS Totals = {};
  // Steps by the firmware's descriptor size, which may be larger than the structure known here, so
  // indexing Map as an array would be wrong. An incomplete entry at the end is left out.
  for (UINTN Offset = 0; Offset + DescriptorSize <= MapSize; Offset += DescriptorSize) {
    CONST auto *Descriptor = reinterpret_cast<CONST EFI_MEMORY_DESCRIPTOR *>(reinterpret_cast<UINT8 *>(Map) + Offset);
    // The last address is inclusive: 16 pages at 0x100000 end at 0x10FFFF.
    const UINT64 End = Descriptor->PhysicalStart + Bytes(Descriptor->NumberOfPages) - 1;
    if (Descriptor->Type < kNamedTypes) {
      const MEMMAP_TYPE_NAME &Name = kTypeNames[Descriptor->Type];
      ShellPrintHiiAt(-1, -1, nullptr, Sfo ? STR_MEMMAP_LIST_ITEM_SFO : STR_MEMMAP_LIST_ITEM, gDebug1PackageHandle,
                      Sfo ? Name.SfoName : Name.Name, Descriptor->PhysicalStart, End, Descriptor->NumberOfPages,
                      Descriptor->Attribute);
      Totals.Pages[Descriptor->Type] += Descriptor->NumberOfPages;
      Totals.Total += Name.InTotal ? Descriptor->NumberOfPages : 0;
      continue;
    }
    // Standard format output has no line for these types, yet their pages are still counted below.
    if (!Sfo) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_MEMMAP_LIST_ITEM_OTHER, gDebug1PackageHandle, Descriptor->Type,
                      Descriptor->PhysicalStart, End, Descriptor->NumberOfPages, Descriptor->Attribute);
    }
    Totals.Total += Descriptor->NumberOfPages;
    CountOther(Totals, Descriptor->Type, Descriptor->NumberOfPages);
  }
  if (Sfo) {
    PrintSfoSummary(Totals);
  } else {
    PrintSummary(Totals);
  }
  while (Totals.Others != nullptr) {
    // Next must be saved before the record that holds it is freed.
    MEMMAP_OTHER_TYPE *Next = Totals.Others->Next;
    PoolFree(Totals.Others);
    Totals.Others = Next;
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI MemMapCommand(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(u"memmap", kMemMapFlags, FALSE, [](SHELL_ARG_PACKAGE *Package) {
    // The command's own name counts as one positional argument, so a second one is extra.
    if (ShellArgsCountPositional(Package) > 1) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gDebug1PackageHandle, u"memmap");
      return SHELL_INVALID_PARAMETER;
    }
    return ShowMap(ShellArgsHasFlag(Package, u"-sfo"));
  });
}
