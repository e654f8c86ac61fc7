// The size-query-then-read pattern of the HII string protocol's answers.
#pragma once

#include <Uefi.h>
#include <Library/MemoryAllocationLib.h>

// Calls Read (Buffer, &Size) with a size of 0, then again into a zeroed pool buffer of the size asked
// for plus one element, so that an answer without a terminator is still terminated. NULL on failure.
template <typename Element, typename ReadFunction>
Element *ReadToPool(ReadFunction Read) {
  UINTN Size = 0;
  if (Read(static_cast<Element *>(nullptr), &Size) != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  auto *Buffer = static_cast<Element *>(PoolAllocZero(Size + sizeof(Element)));
  if (Buffer == nullptr) {
    return nullptr;
  }
  if (EFI_ERROR(Read(Buffer, &Size))) {
    PoolFree(Buffer);
    return nullptr;
  }
  return Buffer;
}
