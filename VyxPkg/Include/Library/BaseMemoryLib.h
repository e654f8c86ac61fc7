// Copy, fill, zero and compare of memory ranges, and GUID copy and compare.
#pragma once

#include <Uefi.h>

VOID *EFIAPI CopyMem(OUT VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length);
VOID *EFIAPI SetMem(OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value);
VOID *EFIAPI SetMem16(OUT VOID *Buffer, IN UINTN Length, IN UINT16 Value);
VOID *EFIAPI ZeroMem(OUT VOID *Buffer, IN UINTN Length);
// The difference of the first differing bytes, taken unsigned (-255 to 255), or 0.
INTN EFIAPI CompareMem(IN CONST VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length);
EFI_GUID *EFIAPI GuidCopy(OUT EFI_GUID *DestinationGuid, IN CONST EFI_GUID *SourceGuid);
BOOLEAN EFIAPI GuidEquals(IN CONST EFI_GUID *Guid1, IN CONST EFI_GUID *Guid2);
// A NULL Other stands for the all-zero GUID.
BOOLEAN EFIAPI InternalMemGuidEquals(IN CONST EFI_GUID *Guid, IN CONST EFI_GUID *Other OPTIONAL);

// The processor routines behind the wrappers, without argument checks; the compiler's
// memcpy, memmove, memset and memcmp are these too.
VOID *EFIAPI InternalMemCopyMem(OUT VOID *Destination, IN CONST VOID *Source, IN UINTN Length);
VOID *EFIAPI InternalMemSetMem(OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value);
VOID *EFIAPI InternalMemSetMem16(OUT VOID *Buffer, IN UINTN Count, IN UINT16 Value);
VOID *EFIAPI InternalMemZeroMem(OUT VOID *Buffer, IN UINTN Length);
INTN EFIAPI InternalMemCompareMem(IN CONST VOID *Destination, IN CONST VOID *Source, IN UINTN Length);
