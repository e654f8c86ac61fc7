// Building a path from its end by putting each element in front.
#include <Library/FileHandleLib.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

// Grows *Destination in steps of Step from *CurrentSize until it holds Needed bytes; a missing string
// gets a zeroed buffer of that size.
BOOLEAN Grow(CHAR16 **Destination, UINTN *CurrentSize, UINTN Needed, UINTN Step) {
  UINTN Size = *CurrentSize;
  if (*Destination != nullptr && Size >= Needed) {
    return TRUE;
  }
  while (Size < Needed) {
    Size += Step;
  }
  const UINTN Kept = *Destination == nullptr ? 0 : *CurrentSize;
  auto *Grown = static_cast<CHAR16 *>(PoolRealloc(Kept, Size, *Destination));
  if (Grown == nullptr) {
    return FALSE;
  }
  *Destination = Grown;
  *CurrentSize = Size;
  return TRUE;
}

}  // namespace

CHAR16 *EFIAPI PrependStringGrow(IN OUT CHAR16 **Destination, IN OUT UINTN *CurrentSize OPTIONAL,
                                 IN CONST CHAR16 *Source) {
  if (Destination == nullptr) {
    return nullptr;
  }
  if (Source == nullptr) {
    return *Destination;
  }
  const UINTN SourceLength = StrLen(Source);
  if (CurrentSize != nullptr) {
    const UINTN OldSize = *Destination == nullptr ? sizeof(CHAR16) : StrSize(*Destination);
    ASSERT(*Destination == nullptr || *CurrentSize >= OldSize);
    if (!Grow(Destination, CurrentSize, OldSize + SourceLength * sizeof(CHAR16), 2 * StrSize(Source))) {
      return nullptr;
    }
  } else {
    ASSERT(*Destination == nullptr);
    if (*Destination != nullptr) {
      return nullptr;
    }
    *Destination = static_cast<CHAR16 *>(PoolAllocZero(StrSize(Source) + sizeof(CHAR16)));
    if (*Destination == nullptr) {
      return nullptr;
    }
  }
  // The old string and its terminator move up; Source without its terminator goes in front.
  CopyMem(*Destination + SourceLength, *Destination, StrSize(*Destination));
  CopyMem(*Destination, Source, SourceLength * sizeof(CHAR16));
  return *Destination;
}
