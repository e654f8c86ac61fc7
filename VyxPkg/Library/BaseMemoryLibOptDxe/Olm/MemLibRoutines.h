// How the wrappers reach the routines in the images: calls of the routines' own functions, so each
// image holds one copy of every loop.
#pragma once

#include <Library/BaseMemoryLib.h>

namespace MemLib {

inline VOID *Copy(VOID *Destination, const VOID *Source, UINTN Length) {
  return InternalMemCopyMem(Destination, Source, Length);
}

inline INTN Compare(const VOID *Destination, const VOID *Source, UINTN Length) {
  return InternalMemCompareMem(Destination, Source, Length);
}

inline VOID *Set(VOID *Buffer, UINTN Length, UINT8 Value) {
  return InternalMemSetMem(Buffer, Length, Value);
}

inline VOID *Set16(VOID *Buffer, UINTN Count, UINT16 Value) {
  return InternalMemSetMem16(Buffer, Count, Value);
}

inline VOID *Zero(VOID *Buffer, UINTN Length) {
  return InternalMemZeroMem(Buffer, Length);
}

}  // namespace MemLib
