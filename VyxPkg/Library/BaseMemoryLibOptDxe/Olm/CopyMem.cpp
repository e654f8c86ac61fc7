// Copies with the 16-byte vector form, which every processor variant has.
#include "CopyBytes.h"
#include "MemLibLongRoutines.h"

VOID *MemLib::LongCopy(VOID *Destination, const VOID *Source, UINTN Length) {
  __builtin_assume(Length > ShortCopyLimit);
  return CopyBytes<Block16>(Destination, Source, Length);
}
