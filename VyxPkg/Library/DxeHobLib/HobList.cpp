/*
 * Finds the HOB list through the system's configuration table and searches it for GUID extension
 * HOBs. The address is looked up once and kept in mHobList, so gST must be set before the first
 * call.
 */
#include <Library/HobLib.h>

#include <Guid/HobList.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>

constinit VOID *mHobList = nullptr;

VOID *EFIAPI LocateHobList() {
  if (mHobList != nullptr) {
    return mHobList;
  }
  EFI_STATUS Status = EFI_NOT_FOUND;
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    if (GuidEquals(&gST->ConfigurationTable[Index].VendorGuid, &gEfiHobListGuid)) {
      mHobList = gST->ConfigurationTable[Index].VendorTable;
      Status = EFI_SUCCESS;
      break;
    }
  }
  // When no entry matched, mHobList stays null, and a later call searches again.
  ASSERT_EFI_ERROR(Status);
  ASSERT_NOT_NULL(mHobList);
  return mHobList;
}

// HobStart itself is examined too, so to continue after a match the caller must pass the HOB
// behind it. The result points to the HOB's header, not to its data.
VOID *EFIAPI FindNextGuidHob(IN CONST EFI_GUID *Guid, IN CONST VOID *HobStart) {
  ASSERT_NOT_NULL(HobStart);
  for (const auto *Hob = static_cast<const EFI_HOB_GENERIC_HEADER *>(HobStart);
       Hob != nullptr && Hob->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST;
       Hob = static_cast<const EFI_HOB_GENERIC_HEADER *>(GetNextHob(Hob))) {
    // A HOB shorter than its own header gives no usable step to the next one; a length of 0 would
    // keep the walk in place.
    if (Hob->HobLength < sizeof(EFI_HOB_GENERIC_HEADER)) {
      DEBUG_MSG(DebugLevelError, "HOB list damaged: a HOB of %d bytes\n", Hob->HobLength);
      return nullptr;
    }
    // The length is tested before Name is read, since Name lies beyond the generic header.
    if (Hob->HobType == EFI_HOB_TYPE_GUID_EXTENSION && Hob->HobLength >= sizeof(EFI_HOB_GUID_TYPE) &&
        GuidEquals(&reinterpret_cast<const EFI_HOB_GUID_TYPE *>(Hob)->Name, Guid)) {
      return const_cast<EFI_HOB_GENERIC_HEADER *>(Hob);
    }
  }
  return nullptr;
}
