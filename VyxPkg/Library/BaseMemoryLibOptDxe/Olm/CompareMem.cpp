// Compares with the 16-byte vector form, which every processor variant has.
#include <Library/BaseMemoryLib.h>

#include "CompareRanges.h"

INTN EFIAPI InternalMemCompareMem(IN CONST VOID *Destination, IN CONST VOID *Source, IN UINTN Length) {
  return MemLib::CompareRanges<MemLib::Block16>(Destination, Source, Length);
}
