// The hand-off blocks the earlier boot phase left: the list's address and a walk over GUID-extension HOBs.
#pragma once

#include <Pi/PiHob.h>

// Kept by the first LocateHobList.
extern VOID *mHobList;

// The HOB list from the system table's configuration table; asserted present.
VOID *EFIAPI LocateHobList();

// The first GUID-extension HOB named Guid from HobStart on, or NULL at the end of the list. A HOB
// shorter than its own header ends the walk, so a damaged list cannot run it in place forever.
VOID *EFIAPI FindNextGuidHob(IN CONST EFI_GUID *Guid, IN CONST VOID *HobStart);

inline VOID *GetGuidHobData(IN CONST VOID *GuidHob) {
  return const_cast<UINT8 *>(static_cast<const UINT8 *>(GuidHob)) + sizeof(EFI_HOB_GUID_TYPE);
}
inline UINTN GetGuidHobDataSize(IN CONST VOID *GuidHob) {
  return static_cast<const EFI_HOB_GENERIC_HEADER *>(GuidHob)->HobLength - sizeof(EFI_HOB_GUID_TYPE);
}
inline VOID *GetNextHob(IN CONST VOID *Hob) {
  return const_cast<UINT8 *>(static_cast<const UINT8 *>(Hob)) +
         static_cast<const EFI_HOB_GENERIC_HEADER *>(Hob)->HobLength;
}
