// Copies with the 16-byte vector form, which every processor variant has.
#include <Library/BaseMemoryLib.h>

#include "CopyBytes.h"

VOID *EFIAPI InternalMemCopyMem(OUT VOID *Destination, IN CONST VOID *Source, IN UINTN Length) {
  return MemLib::CopyBytes<MemLib::Block16>(Destination, Source, Length);
}
