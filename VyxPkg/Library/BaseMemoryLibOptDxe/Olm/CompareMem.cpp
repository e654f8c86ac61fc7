// Compares with the 16-byte vector form, which every processor variant has.
#include "CompareRanges.h"
#include "MemLibLongRoutines.h"

INTN MemLib::LongCompare(const VOID *Destination, const VOID *Source, UINTN Length) {
  __builtin_assume(Length > ShortCompareLimit);
  return CompareRanges<Block16>(Destination, Source, Length);
}
