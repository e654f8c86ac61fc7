// The page counts per memory type that the next boot should reserve, learnt from what this boot used.
#include "BmInternal.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "BmMemoryTypes.h"

namespace {

// Carries one boot's page use per memory type over to the next boot. The amounts reserved so far
// come from a GUID HOB and the use of this boot from a configuration table with the same GUID,
// both arrays closed by an end entry. A pool copy of the HOB data is edited in place and written
// out as a non-volatile variable, so a type absent from the table keeps its old amount.
constinit EFI_GUID mMemoryTypeInformationGuid = {
    0x4c19049f, 0x4137, 0x4dd3, {0x9c, 0x10, 0x8b, 0x97, 0xa8, 0x3f, 0xfd, 0xfa}};
constexpr CHAR16 VariableName[] = u"MemoryTypeInformation";
constexpr UINT32 EndType = 15;

struct MemoryTypeEntry {
  UINT32 Type;
  UINT32 NumberOfPages;
};

EFI_BOOT_MODE BootMode() {
  const auto *Handoff = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE *>(LocateHobList());
  return Handoff != nullptr ? Handoff->BootMode : BOOT_WITH_FULL_CONFIGURATION;
}

// Entries before the end entry, bounded by the data's size.
UINTN EntryCount(const MemoryTypeEntry *Entries, UINTN Size) {
  UINTN Count = 0;
  // A whole entry must fit before its Type is read: 20 bytes of data allow at most two 8-byte
  // entries, even without an end entry.
  while ((Count + 1) * sizeof(MemoryTypeEntry) <= Size && Entries[Count].Type != EndType) {
    ++Count;
  }
  return Count;
}

}  // namespace

// A rise is followed at once with a quarter on top; a fall counts beyond half and with default
// settings only. 100 pages reserved and 120 used give 150; 200 reserved and 100 used give 125 with
// default settings, otherwise 200.
UINT32 NextMemoryTypePages(UINT32 Previous, UINT32 Current, bool DefaultSettings) {
  UINT32 Next;
  if (Previous > Current + Current / 2) {
    Next = DefaultSettings ? Current + Current / 4 : Previous;
  } else {
    Next = Previous < Current ? Current + Current / 4 : Previous;
  }
  // Small results are raised to four pages, but zero stays zero, so a type neither reserved nor
  // used gets no pages.
  return Next > 0 && Next < 4 ? 4 : Next;
}

VOID UpdateMemoryTypeInformation() {
  const EFI_BOOT_MODE Mode = BootMode();
  if (Mode == BOOT_IN_RECOVERY_MODE) {
    return;
  }
  bool Exists = false;
  if (Mode != BOOT_WITH_DEFAULT_SETTINGS) {
    UINTN Size = 0;
    // Probing without a buffer returns EFI_BUFFER_TOO_SMALL when the variable is there. With
    // default settings the probe is skipped and Exists stays false, so the variable is written
    // even if no amount changes.
    Exists = gRT->GetVariable(const_cast<CHAR16 *>(VariableName), &mMemoryTypeInformationGuid, nullptr, &Size,
                              nullptr) == EFI_BUFFER_TOO_SMALL;
  }
  VOID *Table = nullptr;
  if (EFI_ERROR(FindConfigurationTable(&mMemoryTypeInformationGuid, &Table)) || Table == nullptr) {
    return;
  }
  const VOID *Hob = FindNextGuidHob(&mMemoryTypeInformationGuid, LocateHobList());
  if (Hob == nullptr) {
    return;
  }
  const UINTN PreviousSize = GetGuidHobDataSize(Hob);
  auto *Previous = static_cast<MemoryTypeEntry *>(PoolAllocCopy(PreviousSize, GetGuidHobData(Hob)));
  if (Previous == nullptr) {
    return;
  }
  const auto *Current = static_cast<const MemoryTypeEntry *>(Table);
  DEBUG_MSG(DebugLevelInfo, "Memory  Previous  Current    Next   \n");
  DEBUG_MSG(DebugLevelInfo, " Type    Pages     Pages     Pages  \n");
  DEBUG_MSG(DebugLevelInfo, "======  ========  ========  ========\n");
  bool Changed = false;
  const UINTN Count = EntryCount(Previous, PreviousSize);
  for (UINTN Index = 0; Index < Count; ++Index) {
    const MemoryTypeEntry *Now = Current;
    // The table comes without a size, so its end entry is what stops this search.
    while (Now->Type != EndType && Now->Type != Previous[Index].Type) {
      ++Now;
    }
    if (Now->Type == EndType) {
      continue;
    }
    const UINT32 Next =
        NextMemoryTypePages(Previous[Index].NumberOfPages, Now->NumberOfPages, Mode == BOOT_WITH_DEFAULT_SETTINGS);
    DEBUG_MSG(DebugLevelInfo, "  %02x    %08x  %08x  %08x\n", Previous[Index].Type, Previous[Index].NumberOfPages,
              Now->NumberOfPages, Next);
    if (Next != Previous[Index].NumberOfPages) {
      Previous[Index].NumberOfPages = Next;
      Changed = true;
    }
  }
  if (!Exists || Changed) {
    const EFI_STATUS Status = SetVariableReportingFailure(VariableName, &mMemoryTypeInformationGuid,
                                                          EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                                                          PreviousSize, Previous);
    if (EFI_ERROR(Status)) {
      DEBUG_MSG(DebugLevelError, "Memory Type Information settings cannot be saved. OS S4 may fail!\n");
    } else if (Changed) {
      DEBUG_MSG(DebugLevelInfo, "Memory Type Information settings change.\n");
    }
  }
  PoolFree(Previous);
}
