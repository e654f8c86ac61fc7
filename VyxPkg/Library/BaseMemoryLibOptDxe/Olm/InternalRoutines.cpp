// The library's unchecked entries, for memcpy and its kin and for the wrappers' reporting paths.
#include <Library/BaseMemoryLib.h>

#include "MemLibRoutines.h"

VOID *EFIAPI InternalMemCopyMem(OUT VOID *Destination, IN CONST VOID *Source, IN UINTN Length) {
  return MemLib::Copy(Destination, Source, Length);
}

INTN EFIAPI InternalMemCompareMem(IN CONST VOID *Destination, IN CONST VOID *Source, IN UINTN Length) {
  return MemLib::Compare(Destination, Source, Length);
}

VOID *EFIAPI InternalMemSetMem(OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value) {
  return MemLib::Set(Buffer, Length, Value);
}

VOID *EFIAPI InternalMemSetMem16(OUT VOID *Buffer, IN UINTN Count, IN UINT16 Value) {
  return MemLib::Set16(Buffer, Count, Value);
}

VOID *EFIAPI InternalMemZeroMem(OUT VOID *Buffer, IN UINTN Length) {
  return MemLib::Zero(Buffer, Length);
}
