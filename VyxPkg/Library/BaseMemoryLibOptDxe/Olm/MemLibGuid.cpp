/*
 * Copies and compares 16-byte GUIDs. Equality works on two 64-bit loads per GUID, so it needs
 * neither a loop nor the general compare routine.
 */
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

#include "MemLibBlocks.h"

EFI_GUID *EFIAPI GuidCopy(OUT EFI_GUID *DestinationGuid, IN CONST EFI_GUID *SourceGuid) {
  ASSERT_NOT_NULL(DestinationGuid);
  ASSERT_NOT_NULL(SourceGuid);
  InternalMemCopyMem(DestinationGuid, SourceGuid, sizeof(EFI_GUID));
  return DestinationGuid;
}

BOOLEAN EFIAPI InternalMemGuidEquals(IN CONST EFI_GUID *Guid, IN CONST EFI_GUID *Other OPTIONAL) {
  const auto *Left = reinterpret_cast<const UINT8 *>(Guid);
  const UINT64 Low = MemLib::Load<UINT64>(Left);
  const UINT64 High = MemLib::Load<UINT64>(Left + 8);
  // A null Other asks whether Guid is all zero: the OR of both halves is zero only if every bit
  // is.
  if (Other == nullptr) {
    return (Low | High) == 0;
  }
  const auto *Right = reinterpret_cast<const UINT8 *>(Other);
  return Low == MemLib::Load<UINT64>(Right) && High == MemLib::Load<UINT64>(Right + 8);
}

BOOLEAN EFIAPI GuidEquals(IN CONST EFI_GUID *Guid1, IN CONST EFI_GUID *Guid2) {
  ASSERT_NOT_NULL(Guid1);
  ASSERT_NOT_NULL(Guid2);
  return InternalMemGuidEquals(Guid1, Guid2);
}
